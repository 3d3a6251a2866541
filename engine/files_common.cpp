/*
 * Process-wide settings for the file operations: how long to retry a held file, and which
 * operation a test makes fail.
 */
#include "files.h"
#include "files_common.h"

namespace changer {

namespace {
std::chrono::milliseconds g_lockRetryBudget{2000};
int g_failCountdown = 0;
}  // namespace

void setLockRetryBudget(std::chrono::milliseconds budget) { g_lockRetryBudget = budget; }
void failFileOperation(int n) { g_failCountdown = n; }

namespace detail {

std::chrono::milliseconds lockRetryBudget() { return g_lockRetryBudget; }

// After failFileOperation(3), two calls pass and the third fails; at zero the hook is off.
bool injectedFailure() { return g_failCountdown > 0 && --g_failCountdown == 0; }

}  // namespace detail
}  // namespace changer

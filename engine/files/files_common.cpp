#include "files.h"
#include "files_common.h"

namespace changer {

namespace {
std::chrono::milliseconds g_lockRetryBudget{2000};
int g_failCountdown = 0;
int g_cleanUpCountdown = 0;
bool g_hardLinks = true;
}  // namespace

void setLockRetryBudget(std::chrono::milliseconds budget) { g_lockRetryBudget = budget; }
void failFileOperation(int n) { g_failCountdown = n; }
void failSyncOrRemoval(int n) { g_cleanUpCountdown = n; }
void allowHardLinks(bool allowed) { g_hardLinks = allowed; }

namespace detail {

std::chrono::milliseconds lockRetryBudget() { return g_lockRetryBudget; }

bool hardLinksAllowed() { return g_hardLinks; }

bool injectedFailure() { return g_failCountdown > 0 && --g_failCountdown == 0; }

bool injectedCleanUpFailure() { return g_cleanUpCountdown > 0 && --g_cleanUpCountdown == 0; }

}  // namespace detail
}  // namespace changer

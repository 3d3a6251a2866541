#include "files.h"
#include "files_common.h"

#include <thread>

namespace changer {

namespace {
std::chrono::milliseconds g_lockRetryBudget{2000};
int g_failCountdown = 0;
int g_cleanUpCountdown = 0;
int g_lookupCountdown = 0;
// Per thread: a window reads the add-on on one thread while another may install.
thread_local std::uint64_t t_lookupFailures = 0;
thread_local std::string t_lastLookupAt;
thread_local IoFailure t_lastLookupFailure;
bool g_hardLinks = true;
}  // namespace

void setLockRetryBudget(std::chrono::milliseconds budget) { g_lockRetryBudget = budget; }
void failFileOperation(int n) { g_failCountdown = n; }
void failSyncOrRemoval(int n) { g_cleanUpCountdown = n; }
void failLookup(int n) { g_lookupCountdown = n; }
void allowHardLinks(bool allowed) { g_hardLinks = allowed; }

std::uint64_t lookupFailures() { return t_lookupFailures; }

bool lookupFailedSince(std::uint64_t from, std::string& where, IoFailure& why) {
    if (t_lookupFailures == from) return false;
    where = t_lastLookupAt;
    why = t_lastLookupFailure;
    return true;
}

namespace detail {

std::chrono::milliseconds lockRetryBudget() { return g_lockRetryBudget; }

bool hardLinksAllowed() { return g_hardLinks; }

bool injectedFailure() { return g_failCountdown > 0 && --g_failCountdown == 0; }

bool injectedCleanUpFailure() { return g_cleanUpCountdown > 0 && --g_cleanUpCountdown == 0; }

bool injectedLookupFailure() { return g_lookupCountdown > 0 && --g_lookupCountdown == 0; }

void lookupFailed(const std::string& hostPath, const std::string& detail) {
    ++t_lookupFailures;
    t_lastLookupAt = hostPath;
    t_lastLookupFailure = {Fault::NotReadable, "what is there could not be looked at: " + detail};
}

bool waitForLock(std::chrono::milliseconds wait, const std::function<LockTry()>& attempt, IoFailure& why) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const LockTry got = attempt();
        if (got != LockTry::Held) return got == LockTry::Taken;
        if (std::chrono::steady_clock::now() >= deadline) return why = {Fault::Busy, ""}, false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace detail
}  // namespace changer

/*
 * Keeps the test switches and the per-thread record of failed looks, and holds two pieces of logic
 * shared by the platforms: waiting for a lock and giving a file a second name. The setters arm a
 * countdown or a switch, which the functions in detail read just before an operation runs.
 * linkOrCopy leaves the system work to hardLink and copyAsNewFile and decides which of them runs.
 */
#include "files.h"
#include "files_common.h"
#include "folderroot.h"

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

// Pass the lookupFailures() value taken before the work, on the same thread. Of several failures
// since then only the latest is told; on false, `where` and `why` stay untouched.
bool lookupFailedSince(std::uint64_t from, std::string& where, IoFailure& why) {
    if (t_lookupFailures == from) return false;
    where = t_lastLookupAt;
    why = t_lastLookupFailure;
    return true;
}

namespace detail {

std::chrono::milliseconds lockRetryBudget() { return g_lockRetryBudget; }

bool hardLinksAllowed() { return g_hardLinks; }

// Fires once: after failFileOperation(3) two calls return false, the third returns true, and later
// ones return false until it is armed again.
bool injectedFailure() { return g_failCountdown > 0 && --g_failCountdown == 0; }

bool injectedCleanUpFailure() { return g_cleanUpCountdown > 0 && --g_cleanUpCountdown == 0; }

bool injectedLookupFailure() { return g_lookupCountdown > 0 && --g_lookupCountdown == 0; }

void lookupFailed(const std::string& hostPath, const std::string& detail) {
    ++t_lookupFailures;
    t_lastLookupAt = hostPath;
    t_lastLookupFailure = {Fault::NotReadable, "what is there could not be looked at: " + detail};
}

bool waitForLock(std::chrono::milliseconds wait, const std::function<LockTry(IoFailure&)>& tryOnce, IoFailure& why) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        switch (tryOnce(why)) {
        case LockTry::Taken: return true;
        case LockTry::Failed: return false;
        case LockTry::Held: break;
        }
        // Checked after a try, so a zero wait still tries once. With 25 ms, tries fall at about 0,
        // 10, 20 and 30 ms, and the last gives Busy.
        if (std::chrono::steady_clock::now() >= deadline) return why = {Fault::Busy, ""}, false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace detail

bool linkOrCopy(const std::string& hostExisting, const std::string& hostNew, SecondName how, FileIdentity& made,
                IoFailure& why, const std::function<bool(const FileIdentity&)>& onMade) {
    if (how != SecondName::Copy && detail::hardLinksAllowed()) {
        if (detail::injectedFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
        switch (detail::hardLink(hostExisting, hostNew, made, why)) {
        case detail::LinkOutcome::Made:
            if (!onMade || onMade(made)) return true;
            // The identity limits the removal to the name just made, not a file that took its
            // place.
            detail::removeMade(hostNew, made);
            return why = {Fault::WriteError, "given up"}, false;
        case detail::LinkOutcome::Failed: return false;
        case detail::LinkOutcome::NotHere: break;  // a file system without hard links: a copy
        }
    }
    // Reached when the file system has no hard links or the test switch turned them off.
    if (how == SecondName::LinkOnly) return why = {Fault::NotWritable, kNoHardLinks}, false;
    return detail::copyAsNewFile(hostExisting, hostNew, made, why, onMade);
}

#ifdef _WIN32
// Windows reaches names by path for now: the root holds nothing there yet.
FolderRoot::FolderRoot() = default;
FolderRoot::~FolderRoot() = default;
OneLookPerName::OneLookPerName() = default;
OneLookPerName::~OneLookPerName() = default;
void resolveBeneathBySystem(bool) {}
#endif

}  // namespace changer

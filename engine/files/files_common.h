// Shared by the platform halves of files.h; not for callers.
#pragma once

#include "files.h"

#include <chrono>
#include <functional>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace changer::detail {

std::chrono::milliseconds lockRetryBudget();
// True when the test hook says this file operation is the one to fail.
bool injectedFailure();
// The same for folder flushes and removals.
bool injectedCleanUpFailure();
bool hardLinksAllowed();
// A look at `hostPath` failed, as `detail` says; for lookupFailures().
void lookupFailed(const std::string& hostPath, const std::string& detail);
// True when the test hook says this look is the one to fail.
bool injectedLookupFailure();
constexpr const char* kInjectedFailure = "injected device error";
#ifndef _WIN32
// stat (`follow`) or lstat; false when nothing is there, or when the look failed, which is
// counted (lookupFailed) with errno kept.
bool lookAt(const std::string& hostPath, struct stat& st, bool follow);
// realpath, counted the same way; empty when nothing is there or it failed.
std::string realPathOf(const std::string& hostPath);
#endif
// What one try at the folder's lock found.
enum class LockTry { Taken, Held, Failed };
// The folder lock's waits, one rule for every platform: tries `attempt` every 10 ms until it
// takes the lock, another holder keeps it past `wait` (Fault::Busy), or a try fails for another
// reason (`why` as the try left it).
bool waitForLock(std::chrono::milliseconds wait, const std::function<LockTry()>& attempt, IoFailure& why);
#ifdef _WIN32
// The system's own name of the open file or folder (HANDLE): links and junctions followed, long
// names for short ones, the case as stored, without the \\?\ prefix. Empty when it cannot tell.
std::wstring finalNameOf(void* handle);
#endif

}  // namespace changer::detail

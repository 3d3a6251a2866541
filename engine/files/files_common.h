// Shared by the platform halves of files.h; not for callers.
#pragma once

#include "files.h"

#include <chrono>
#include <functional>
#include <string>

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

// The policy (linkOrCopy, the folder's lock) is written once, in files_common.cpp, over these
// narrow primitives of each platform half.

// What a hard link came to: made, not possible on this file system (or at the link limit), or a
// failure that is no reason to copy instead.
enum class LinkOutcome { Made, NotHere, Failed };
// `made`, a new name of the file `existing` names; `id` its identity.
LinkOutcome hardLink(const std::string& existing, const std::string& made, FileIdentity& id, IoFailure& why);
// `made`, a new file with the bytes and access rights of `existing`, flushed to disk; `onMade`
// is called once it exists, before it is filled. A failure leaves no file.
bool copyAsNewFile(const std::string& existing, const std::string& made, FileIdentity& id, IoFailure& why,
                   const std::function<bool(const FileIdentity&)>& onMade);
// Removes the name `path` while it still names the file `id`.
void removeMade(const std::string& path, const FileIdentity& id);

// One try at a lock: taken, held by another, or a failure (why says which).
enum class LockTry { Taken, Held, Failed };
// Tries again every 10 ms while another holds it, up to `wait`: then Fault::Busy.
bool waitForLock(std::chrono::milliseconds wait, const std::function<LockTry(IoFailure&)>& tryOnce, IoFailure& why);
#ifdef _WIN32
// The system's own name of the open file or folder (HANDLE): links and junctions followed, long
// names for short ones, the case as stored, without the \\?\ prefix. Empty when it cannot tell.
std::wstring finalNameOf(void* handle);
#endif

}  // namespace changer::detail

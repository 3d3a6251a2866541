// Shared by the platform halves of files.h; not for callers.
#pragma once

#include <chrono>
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
#ifdef _WIN32
// The system's own name of the open file or folder (HANDLE): links and junctions followed, long
// names for short ones, the case as stored, without the \\?\ prefix. Empty when it cannot tell.
std::wstring finalNameOf(void* handle);
#endif

}  // namespace changer::detail

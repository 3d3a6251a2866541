// Shared by the platform halves of files.h; not for callers.
#pragma once

#include <chrono>
#include <string>

namespace changer::detail {

std::chrono::milliseconds lockRetryBudget();
// True when the test hook says this file operation is the one to fail.
bool injectedFailure();
bool hardLinksAllowed();
constexpr const char* kInjectedFailure = "injected device error";
#ifdef _WIN32
// A narrow path (in the code page) as the system's wide calls take it.
std::wstring wide(const std::string& path);
#endif

}  // namespace changer::detail

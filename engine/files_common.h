// Shared by the platform halves of files.h; not for callers.
#pragma once

#include <chrono>
#include <string>

namespace changer::detail {

std::chrono::milliseconds lockRetryBudget();
// True when the test hook says this file operation is the one to fail.
bool injectedFailure();
constexpr const char* kInjectedFailure = "injected device error";

// The name of a replacement's temporary file beside `name`, hidden by `lead` ("." or "~") and
// unique by process and serial; and whether `candidate` is such a name for `name`.
std::string temporaryName(const char* lead, const std::string& name, unsigned long process, unsigned serial);
bool isTemporaryName(const char* lead, const std::string& name, const std::string& candidate);

}  // namespace changer::detail

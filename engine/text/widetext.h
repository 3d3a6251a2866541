// Text between the engine's UTF-8 (its paths, the tool files and the command line are UTF-8 on
// Windows too) and the system's wide-character calls: the one converter every Win32 part uses.
#pragma once

#ifdef _WIN32
#include <optional>
#include <string>
#include <string_view>

namespace changer {

// Bytes that are no UTF-8 become U+FFFD.
std::wstring wide(std::string_view utf8);
// Empty when `utf8` is not UTF-8 throughout: for a name that must reach the system as typed.
std::optional<std::wstring> wideExactly(std::string_view utf8);
std::string utf8(std::wstring_view text);

}  // namespace changer
#endif

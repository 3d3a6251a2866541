// Text between the tool file's UTF-8, the wide-character API and the engine's paths.
#pragma once

#include <string>
#include <string_view>

namespace changer::toolwindow {

std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view text);

// A path as the engine opens it (in the system's code page); a name the code page cannot
// spell by its short (8.3) name, which it can; empty when neither works.
std::string enginePath(const std::wstring& path);
// A table path as the engine opens it, for the wide-character API.
std::wstring wideTablePath(const char* path);

}  // namespace changer::toolwindow

// Text between the tool file's UTF-8 (which the engine's paths are too) and the wide-character API.
#pragma once

#include <string>
#include <string_view>

namespace changer::toolwindow {

std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view text);

}  // namespace changer::toolwindow

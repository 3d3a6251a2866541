// Whether a file is a BMP picture that a window can load, from its headers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace changer {

// The most of a file's start that bitmapProblem() looks at.
constexpr std::size_t kBitmapHeadBytes = 256;

// What keeps a BMP decoder from loading a file of `size` bytes that starts with `head` (its
// first kBitmapHeadBytes bytes, or all of a shorter file); with `unscaled` (the built-in
// windows, which copy a picture into their panel as it is), also a picture too large for its
// panel, which the window would draw over other controls. Empty when all is well.
std::string bitmapProblem(std::string_view head, std::uint64_t size, bool unscaled);

}  // namespace changer

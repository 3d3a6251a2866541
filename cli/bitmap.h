// Whether a picture is a bitmap the tools' windows can load and show in its panel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace changer {

// The most of a file's start that bitmapProblem() looks at.
constexpr std::size_t kBitmapHeadBytes = 256;

// What keeps LoadImage(IMAGE_BITMAP, LR_LOADFROMFILE) from loading a file of `size` bytes that
// starts with `head` (its first kBitmapHeadBytes bytes, or all of a shorter file), naming a
// PNG, JPEG or GIF saved under a .bmp name; or a picture too large for its panel, which the
// window would draw over other controls. Empty when all is well.
std::string bitmapProblem(std::string_view head, std::uint64_t size);

// The same for a table path: "not found", "cannot be read (...)" or what bitmapProblem() says.
std::string pictureProblem(std::string_view tablePath);

}  // namespace changer

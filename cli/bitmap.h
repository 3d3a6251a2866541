// Whether a picture is a bitmap the tools' windows can load.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace changer {

// The most of a file's start that bitmapProblem() looks at.
constexpr std::size_t kBitmapHeadBytes = 256;

// What keeps LoadImage(IMAGE_BITMAP, LR_LOADFROMFILE) from loading a file of `size` bytes that
// starts with `head` (its first kBitmapHeadBytes bytes, or all of a shorter file); empty when
// nothing does.
std::string bitmapProblem(std::string_view head, std::uint64_t size);

// The same for a table path: "not found", "cannot be read (...)" or what bitmapProblem() says.
std::string pictureProblem(std::string_view tablePath);

}  // namespace changer

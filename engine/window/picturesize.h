// A picture's size from the start of its file (BMP, PNG, JPEG), without decoding it: the window
// lays itself out from these before any decoder is loaded.
#pragma once

#include <string_view>

namespace changer {

struct PictureSize {
    int width = 0, height = 0;  // 0 by 0 when the bytes tell none
};

// `head`: the file's first bytes (64 KiB are enough for the usual JPEG headers).
PictureSize pictureSizeFromHeader(std::string_view head);

}  // namespace changer

// Pictures of one colour in the formats WIC encodes (PNG, JPEG), for the windows' picture tests.
#pragma once

#include <windows.h>

#include <filesystem>

namespace window_test {

enum class Encoding { Png, Jpeg };

// Writes a `width` by `height` picture of `colour` to `file` in `encoding`; throws when it cannot.
void writeEncodedPicture(const std::filesystem::path& file, int width, int height, COLORREF colour, Encoding encoding);

}  // namespace window_test

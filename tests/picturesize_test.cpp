// A picture's size read from its header, for the formats the window shows, and nothing from
// bytes that are none of them.
#include "picturesize.h"

#include <gtest/gtest.h>

#include <string>

namespace changer::picturesize_test {
namespace {

// Low byte first. The cast to unsigned gives a negative value its two's complement bytes: -48
// becomes D0 FF FF FF.
std::string le32(int v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((static_cast<unsigned>(v) >> (8 * i)) & 0xFF);
    return s;
}
// High byte first, keeping only the low `bytes` bytes: be(17, 2) is 00 11.
std::string be(unsigned v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// Width lands at offset 18 and height at 22; a negative height means rows stored top down.
std::string bmp(int w, int h) { return "BM" + std::string(16, '\0') + le32(w) + le32(h) + std::string(8, '\0'); }
std::string png(unsigned w, unsigned h) {
    // The 13 counts the chunk's data: two 4-byte sizes and 5 more bytes. Width starts at offset
    // 16, height at 20.
    return std::string("\x89PNG\r\n\x1a\n", 8) + be(13, 4) + "IHDR" + be(w, 4) + be(h, 4) + std::string(5, '\0');
}
std::string jpeg(unsigned w, unsigned h) {
    // The length 16 counts its own two bytes and the 14 of filler, so the frame is reached by
    // stepping over it.
    const std::string app0 = std::string("\xFF\xE0", 2) + be(16, 2) + std::string(14, 'J');
    // In the frame, height comes before width.
    return std::string("\xFF\xD8", 2) + app0 + std::string("\xFF\xC2", 2) + be(17, 2) + std::string(1, 8) + be(h, 2) +
           be(w, 2) + std::string(12, '\0');
}

struct Case {
    const char* name;
    std::string head;
    // Both 0 where the header gives no usable size.
    int width, height;
};

// Without this, GoogleTest would print a failing case as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class PictureSizes : public testing::TestWithParam<Case> {};

TEST_P(PictureSizes, FromTheHeaderAlone) {
    const PictureSize size = pictureSizeFromHeader(GetParam().head);
    EXPECT_EQ(size.width, GetParam().width);
    EXPECT_EQ(size.height, GetParam().height);
}

// Cut to 20 bytes, the PNG still has its width but no height. One bad side voids both: 0 by 10
// gives 0 by 0.
INSTANTIATE_TEST_SUITE_P(Formats, PictureSizes,
                         testing::Values(Case{"BmpBottomUp", bmp(160, 300), 160, 300},
                                         Case{"BmpTopDown", bmp(64, -48), 64, 48},
                                         Case{"Png", png(640, 480), 640, 480},
                                         Case{"JpegAfterOtherSegments", jpeg(1024, 768), 1024, 768},
                                         Case{"CutShortPng", png(640, 480).substr(0, 20), 0, 0},
                                         Case{"ZeroWidthBmp", bmp(0, 10), 0, 0},
                                         Case{"JpegWithoutFrame", std::string("\xFF\xD8\xFF\xD9", 4), 0, 0},
                                         Case{"Text", "not a picture at all, just words", 0, 0}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::picturesize_test

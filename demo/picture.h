// Pictures for the demo add-on: a solid background, a border and a text label, saved as an
// uncompressed 24-bit .bmp, the format LoadImage reads on every Windows version and under Wine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
    bool operator!=(const Rgb& other) const { return !(*this == other); }
};

// Pixels addressed from the top-left corner, as a window shows them.
class Canvas {
public:
    Canvas(int width, int height, Rgb background);

    int width() const { return width_; }
    int height() const { return height_; }
    Rgb at(int x, int y) const { return pixels_[index(x, y)]; }

    void fill(int x, int y, int width, int height, Rgb colour);  // clipped to the canvas
    void border(int thickness, Rgb colour);
    // Upper case letters, digits and "/-._ " in a 5 by 7 font, each dot `scaleX` by `scaleY`
    // pixels.
    void text(int x, int y, std::string_view text, int scaleX, int scaleY, Rgb colour);

    // BITMAPFILEHEADER, BITMAPINFOHEADER, then BGR rows bottom-up, each padded to 4 bytes.
    std::string bmpFile() const;

private:
    std::size_t index(int x, int y) const { return static_cast<std::size_t>(y * width_ + x); }

    int width_, height_;
    std::vector<Rgb> pixels_;
};

constexpr int kGlyphWidth = 5, kGlyphHeight = 7;

// Width in pixels of `text` drawn with dots `scaleX` wide, one dot of spacing between glyphs.
int textWidth(std::string_view text, int scaleX);

// Draws `label` centred from row `top` down, wrapped after a "/" where a line would not fit
// between the side margins. Dots are 2 by 2 pixels, or 1 by 2 on a line too long for that, so
// every line keeps the same height. False when some part fits at no size or the lines reach
// `bottom`.
bool drawLabel(Canvas& canvas, std::string_view label, int top, int bottom, int margin, Rgb colour);

}  // namespace demo

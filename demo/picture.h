// Pictures for the demo add-on: a solid background, a border, simple shapes and text, saved as
// an uncompressed 24-bit .bmp, the format LoadImage reads on every Windows version and under Wine.
#pragma once

#include <cstdint>
#include <optional>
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
    void line(int x0, int y0, int x1, int y1, int thickness, Rgb colour);
    // The pixels between radius `inner` and `outer` of (cx, cy); inner 0 gives a disc.
    void ring(int cx, int cy, int outer, int inner, Rgb colour);
    // Letters, digits and "/\\-._', " in a 5 by 7 font, each dot `scaleX` by `scaleY` pixels.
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

// Lines of text that fit a width, each with its dot width; all lines keep the same height.
struct TextBlock {
    std::vector<std::string_view> lines;
    std::vector<int> scaleX;
    int scaleY;
    int height;  // pixels from the top of the first line to the bottom of the last
};

// Splits `text` into lines no wider than `room`, wrapped after `breakAfter` where a line would
// not fit, with dots `scale` pixels square, narrowed on a line too long for that. Nothing when
// some piece fits at no width.
std::optional<TextBlock> fitText(std::string_view text, int room, int scale, char breakAfter);

// Draws the lines centred across the canvas from row `top` down.
void drawText(Canvas& canvas, const TextBlock& block, int top, Rgb colour);

}  // namespace demo

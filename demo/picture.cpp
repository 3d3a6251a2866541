/*
 * Draws into a pixel grid in memory and turns it into the bytes of a bitmap file. Lines, rings,
 * borders and glyph dots all go through Canvas::fill, which does the clipping, so a shape may run
 * past the edges. Text takes two steps: fitText wraps and narrows it into a TextBlock without
 * touching a canvas, then drawText centres those lines on one. bmpFile only reads the pixels and
 * returns a string, so drawing can go on after it.
 */
#include "picture.h"

#include <algorithm>
#include <cstdlib>

namespace demo {

namespace {

struct Glyph {
    char c;
    std::uint8_t rows[kGlyphHeight];  // top row first, bit 4 is the leftmost dot
};

// The classic 5 by 7 character-LCD shapes; enough for the options' words and file names.
constexpr Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}, {'\\', {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00}},
    {'\'', {0x0C, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}}, {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    // Lower case, descenders folded into the seven rows.
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}}, {'b', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}},
    {'c', {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E}}, {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}}, {'f', {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}},
    {'g', {0x00, 0x00, 0x0F, 0x11, 0x0F, 0x01, 0x0E}}, {'h', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}}, {'j', {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C}},
    {'k', {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12}}, {'l', {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}}, {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}}, {'p', {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}},
    {'q', {0x00, 0x00, 0x0F, 0x11, 0x0F, 0x01, 0x01}}, {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}},
    {'s', {0x00, 0x00, 0x0F, 0x10, 0x0E, 0x01, 0x1E}}, {'t', {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}},
    {'u', {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D}}, {'v', {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'w', {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A}}, {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}},
    {'y', {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E}}, {'z', {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}},
};
// Shown for a character the font lacks, so a bad label is visible rather than silently blank.
constexpr Glyph kUnknown = {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}};

// A linear search over the font. The reference is to a constant table entry, so it stays valid
// after the call.
const Glyph& glyph(char c) {
    for (const Glyph& g : kFont)
        if (g.c == c) return g;
    return kUnknown;
}

// Low byte first, as the bitmap format wants: 0x1234 is appended as 0x34, 0x12. Bits above the low
// 16 are dropped.
void put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Space between lines, in dots of the line's height.
constexpr int kLineGapDots = 2;

}  // namespace

// Pixels lie row by row from the top, width_ to a row, which is the layout index() relies on.
Canvas::Canvas(int width, int height, Rgb background)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), background) {}

// Clips the rectangle once, up front, because index() checks no bounds. The far edges are
// exclusive: x = -3 with width 10 paints columns 0 to 6. A rectangle wholly outside leaves an
// empty range and paints nothing.
void Canvas::fill(int x, int y, int width, int height, Rgb colour) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + width, width_), y1 = std::min(y + height, height_);
    for (int row = y0; row < y1; ++row)
        for (int col = x0; col < x1; ++col) pixels_[index(col, row)] = colour;
}

void Canvas::border(int thickness, Rgb colour) {
    fill(0, 0, width_, thickness, colour);
    fill(0, height_ - thickness, width_, thickness, colour);
    fill(0, 0, thickness, height_, colour);
    fill(width_ - thickness, 0, thickness, height_, colour);
}

void Canvas::line(int x0, int y0, int x1, int y1, int thickness, Rgb colour) {
    // A square brush along the line, one step per pixel of its longer axis.
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    // Counting to `steps` inclusive paints both ends. From (0,0) to (4,2) there are 4 steps and y
    // goes 0, 0, 1, 1, 2. When both ends are the same point, steps is 0 and the test avoids a
    // division by zero, leaving one dab of the brush.
    for (int i = 0; i <= steps; ++i) {
        const int x = steps == 0 ? x0 : x0 + (x1 - x0) * i / steps;
        const int y = steps == 0 ? y0 : y0 + (y1 - y0) * i / steps;
        // An odd brush is centred on the point, an even one leans up and left: thickness 3 covers
        // x-1 to x+1, thickness 4 covers x-2 to x+1.
        fill(x - thickness / 2, y - thickness / 2, thickness, thickness, colour);
    }
}

void Canvas::ring(int cx, int cy, int outer, int inner, Rgb colour) {
    for (int y = cy - outer; y <= cy + outer; ++y) {
        for (int x = cx - outer; x <= cx + outer; ++x) {
            // Squared distances save a square root, and both radii are inclusive. With outer 5 and
            // inner 3, the offset (3,4) gives 25 and is painted, while (2,2) gives 8, below 9, and
            // is not.
            const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d2 <= outer * outer && d2 >= inner * inner) fill(x, y, 1, 1, colour);
        }
    }
}

void Canvas::text(int x, int y, std::string_view text, int scaleX, int scaleY, Rgb colour) {
    for (char c : text) {
        const Glyph& g = glyph(c);
        // The mask starts at bit 4 and moves right with the column, so a row of 0x11 paints
        // columns 0 and 4. Unset dots are left alone and the background shows through.
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int col = 0; col < kGlyphWidth; ++col)
                if (g.rows[row] & (0x10 >> col)) fill(x + col * scaleX, y + row * scaleY, scaleX, scaleY, colour);
        // Five dots of glyph and one of spacing; textWidth must count the same advance or centring
        // and fitting go wrong.
        x += (kGlyphWidth + 1) * scaleX;
    }
}

std::string Canvas::bmpFile() const {
    // Rounds the row up to a multiple of 4 bytes: width 5 needs 15 bytes and gets 16, width 4
    // needs 12 and stays at 12.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width_) * 3 + 3) & ~3u;
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height_);
    // File header plus info header; the pixel data starts right after them, so this is also the
    // offset written below.
    const std::uint32_t headerBytes = 14 + 40;

    std::string out;
    out.reserve(headerBytes + imageBytes);
    out += "BM";
    put32(out, headerBytes + imageBytes);
    put32(out, 0);  // reserved
    put32(out, headerBytes);
    put32(out, 40);  // BITMAPINFOHEADER
    put32(out, static_cast<std::uint32_t>(width_));
    put32(out, static_cast<std::uint32_t>(height_));  // positive: rows stored bottom-up
    put16(out, 1);                                    // planes
    put16(out, 24);                                   // bits per pixel
    put32(out, 0);                                    // BI_RGB
    put32(out, imageBytes);
    put32(out, 2835);  // 72 dpi, in pixels per metre
    put32(out, 2835);
    put32(out, 0);  // no palette
    put32(out, 0);

    // The positive height in the header promises the bottom row first, so the canvas is walked
    // upwards.
    for (int y = height_ - 1; y >= 0; --y) {
        for (int x = 0; x < width_; ++x) {
            const Rgb p = at(x, y);
            out += static_cast<char>(p.b);
            out += static_cast<char>(p.g);
            out += static_cast<char>(p.r);
        }
        out.append(rowBytes - static_cast<std::uint32_t>(width_) * 3, '\0');
    }
    return out;
}

// The spacing after the last glyph is not counted: 3 characters at scale 2 take 3 * 6 * 2 - 2 = 34
// pixels. Without the empty case the result would be negative.
int textWidth(std::string_view text, int scaleX) {
    if (text.empty()) return 0;
    return static_cast<int>(text.size()) * (kGlyphWidth + 1) * scaleX - scaleX;
}

// The first loop joins pieces greedily at full scale; the second trims and narrows each line. The
// lines are views into `text`, so the caller's characters must outlive the block.
std::optional<TextBlock> fitText(std::string_view text, int room, int scale, char breakAfter) {
    // Pieces end after each break character, so a wrapped line still shows where it continues.
    TextBlock block{{}, {}, scale, 0};
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t at = text.find(breakAfter, start);
        const std::size_t end = at == std::string_view::npos ? text.size() : at + 1;
        const std::string_view piece = text.substr(start, end - start);
        start = end;
        if (!block.lines.empty()) {
            const std::string_view last = block.lines.back();
            // Pieces are adjacent in `text`, so a longer view from the same start covers both
            // without copying. This needs the lines still untrimmed, which is why break spaces are
            // removed only in the next loop.
            const std::string_view joined(last.data(), last.size() + piece.size());
            if (textWidth(joined, scale) <= room) {
                block.lines.back() = joined;
                continue;
            }
        }
        block.lines.push_back(piece);
    }
    for (std::string_view& line : block.lines) {
        if (line.size() > 1 && line.back() == ' ') line.remove_suffix(1);  // a break space ends no line
        // Only the width shrinks. With room 100 and scale 3, eight characters need 141 pixels; at
        // 2 they need 94 and fit. If even 1 is too wide, the whole text is refused.
        int scaleX = scale;
        while (scaleX > 1 && textWidth(line, scaleX) > room) --scaleX;
        if (textWidth(line, scaleX) > room) return std::nullopt;
        block.scaleX.push_back(scaleX);
    }
    // The gap below the last line is taken off again: two lines at scale 2 give 2 * 9 * 2 - 4 =
    // 32.
    block.height = static_cast<int>(block.lines.size()) * (kGlyphHeight + kLineGapDots) * scale - kLineGapDots * scale;
    return block;
}

void drawText(Canvas& canvas, const TextBlock& block, int top, Rgb colour) {
    int y = top;
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        const int width = textWidth(block.lines[i], block.scaleX[i]);
        canvas.text((canvas.width() - width) / 2, y, block.lines[i], block.scaleX[i], block.scaleY, colour);
        // The same line step as in fitText's height, so the drawn text ends at top + block.height.
        y += (kGlyphHeight + kLineGapDots) * block.scaleY;
    }
}

}  // namespace demo

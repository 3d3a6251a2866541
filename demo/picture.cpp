#include "picture.h"

#include <algorithm>

namespace demo {

namespace {

struct Glyph {
    char c;
    std::uint8_t rows[kGlyphHeight];  // top row first, bit 4 is the leftmost dot
};

// The classic 5 by 7 character-LCD shapes; enough for labels made from file names.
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
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
};
// Shown for a character the font lacks, so a bad label is visible rather than silently blank.
constexpr Glyph kUnknown = {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}};

const Glyph& glyph(char c) {
    for (const Glyph& g : kFont)
        if (g.c == c) return g;
    return kUnknown;
}

void put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

constexpr int kLineGap = 4;

}  // namespace

Canvas::Canvas(int width, int height, Rgb background)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), background) {}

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

void Canvas::text(int x, int y, std::string_view text, int scaleX, int scaleY, Rgb colour) {
    for (char c : text) {
        const Glyph& g = glyph(c);
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int col = 0; col < kGlyphWidth; ++col)
                if (g.rows[row] & (0x10 >> col)) fill(x + col * scaleX, y + row * scaleY, scaleX, scaleY, colour);
        x += (kGlyphWidth + 1) * scaleX;
    }
}

std::string Canvas::bmpFile() const {
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width_) * 3 + 3) & ~3u;
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height_);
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

int textWidth(std::string_view text, int scaleX) {
    if (text.empty()) return 0;
    return static_cast<int>(text.size()) * (kGlyphWidth + 1) * scaleX - scaleX;
}

bool drawLabel(Canvas& canvas, std::string_view label, int top, int bottom, int margin, Rgb colour) {
    const int room = canvas.width() - 2 * margin;

    // Pieces end after each "/", so a wrapped line still shows where the path continues.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < label.size()) {
        const std::size_t slash = label.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? label.size() : slash + 1;
        const std::string_view piece = label.substr(start, end - start);
        if (!lines.empty()) {
            const std::string_view last = lines.back();
            const std::string_view joined(last.data(), last.size() + piece.size());
            if (textWidth(joined, 2) <= room) {
                lines.back() = joined;
                start = end;
                continue;
            }
        }
        lines.push_back(piece);
        start = end;
    }

    constexpr int kScaleY = 2;
    int y = top;
    for (std::string_view line : lines) {
        const int scaleX = textWidth(line, 2) <= room ? 2 : 1;
        const int width = textWidth(line, scaleX);
        if (width > room || y + kGlyphHeight * kScaleY > bottom) return false;
        canvas.text((canvas.width() - width) / 2, y, line, scaleX, kScaleY, colour);
        y += kGlyphHeight * kScaleY + kLineGap;
    }
    return true;
}

}  // namespace demo

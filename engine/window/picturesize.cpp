/*
 * Tells the format by its leading bytes, then reads the dimensions at fixed offsets in a BMP or
 * PNG and by hopping from segment to segment in a JPEG; malformed, cut or out-of-range input ends
 * as 0 by 0.
 */
#include "picturesize.h"

#include <cstdint>
#include <cstdlib>

namespace changer {

namespace {

// Checks no bounds, so callers test the size first; the cast keeps bytes from 0x80 up from
// sign-extending.
std::uint32_t byteAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }
std::uint32_t big16(std::string_view s, std::size_t i) { return byteAt(s, i) << 8 | byteAt(s, i + 1); }
std::uint32_t big32(std::string_view s, std::size_t i) { return big16(s, i) << 16 | big16(s, i + 2); }
std::int32_t little32(std::string_view s, std::size_t i) {
    return static_cast<std::int32_t>(byteAt(s, i) | byteAt(s, i + 1) << 8 | byteAt(s, i + 2) << 16 | byteAt(s, i + 3) << 24);
}

// The upper limit also lets callers narrow to int without loss.
bool sane(long long w, long long h) { return w > 0 && h > 0 && w <= 1000000 && h <= 1000000; }

}  // namespace

PictureSize pictureSizeFromHeader(std::string_view s) {
    if (s.size() >= 26 && s.substr(0, 2) == "BM") {
        // A top-down BMP has a negative height; widening first keeps the absolute value of
        // -2147483648 from overflowing.
        const long long w = little32(s, 18), h = std::llabs(static_cast<long long>(little32(s, 22)));
        if (sane(w, h)) return {static_cast<int>(w), static_cast<int>(h)};
    }
    if (s.size() >= 24 && s.substr(0, 8) == "\x89PNG\r\n\x1a\n" && s.substr(12, 4) == "IHDR") {
        const long long w = big32(s, 16), h = big32(s, 20);
        if (sane(w, h)) return {static_cast<int>(w), static_cast<int>(h)};
    }
    if (s.size() >= 4 && byteAt(s, 0) == 0xFF && byteAt(s, 1) == 0xD8) {
        // Segments up to the frame header; SOF0 to SOF15 but DHT, JPG and DAC.
        for (std::size_t i = 2; i + 9 <= s.size();) {
            if (byteAt(s, i) != 0xFF) return {};
            const std::uint32_t marker = byteAt(s, i + 1);
            // Fill byte: the marker's code is still to come.
            if (marker == 0xFF) {
                ++i;
                continue;
            }
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                const long long h = big16(s, i + 5), w = big16(s, i + 7);
                return sane(w, h) ? PictureSize{static_cast<int>(w), static_cast<int>(h)} : PictureSize{};
            }
            if (marker == 0xD9 || marker == 0xDA) return {};
            // The length counts its own two bytes but not the marker's: from 2, length 16 leads to
            // 20. Even length 0 advances, so the loop ends.
            i += 2 + big16(s, i + 2);
        }
    }
    return {};
}

}  // namespace changer

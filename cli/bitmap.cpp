#include "bitmap.h"

#include "tooltable.h"

#include <algorithm>
#include <iterator>

namespace changer {

namespace {

// Reads a little-endian number of up to 4 bytes, highest byte first: 28 00 00 00 gives 40. The
// caller makes sure that `at` + `size` lies within `bytes`. Without the unsigned cast, a byte from
// 0x80 up could spread its sign over the whole value.
std::uint32_t le(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Starts with a blank so that it can follow the number directly; a number without a name here adds
// nothing.
const char* compressionName(std::uint32_t compression) {
    switch (compression) {
    case 1: return " (BI_RLE8)";
    case 2: return " (BI_RLE4)";
    case 4: return " (BI_JPEG)";
    case 5: return " (BI_PNG)";
    case 6: return " (BI_ALPHABITFIELDS)";
    }
    return "";
}

}  // namespace

std::string bitmapProblem(std::string_view bytes, std::uint64_t size, bool unscaled) {
    constexpr std::size_t kFileHeader = 14;
    if (bytes.substr(0, 2) != "BM") return "not a bitmap (it does not start with \"BM\")";
    const auto tooShort = [&] { return "too short for a bitmap's headers (" + std::to_string(size) + " bytes)"; };
    if (bytes.size() < kFileHeader + 4) return tooShort();
    const std::uint32_t headerSize = le(bytes, kFileHeader, 4);
    constexpr std::uint32_t kHeaderSizes[] = {12, 40, 52, 56, 108, 124};
    if (std::find(std::begin(kHeaderSizes), std::end(kHeaderSizes), headerSize) == std::end(kHeaderSizes))
        return "unsupported header size " + std::to_string(headerSize);
    if (bytes.size() < kFileHeader + headerSize) return tooShort();

    std::int64_t width, height;
    std::uint32_t planes, bitCount, compression = 0;
    const std::size_t h = kFileHeader;
    if (headerSize == 12) {  // BITMAPCOREHEADER: 16-bit fields, no compression
        width = le(bytes, h + 4, 2);
        height = le(bytes, h + 6, 2);
        planes = le(bytes, h + 8, 2);
        bitCount = le(bytes, h + 10, 2);
    } else {
        width = static_cast<std::int32_t>(le(bytes, h + 4, 4));
        height = static_cast<std::int32_t>(le(bytes, h + 8, 4));  // negative: rows stored top-down
        planes = le(bytes, h + 12, 2);
        bitCount = le(bytes, h + 14, 2);
        compression = le(bytes, h + 16, 4);
    }
    if (width <= 0) return "width " + std::to_string(width) + ", must be at least 1";
    if (height == 0) return "height 0";
    if (planes != 1) return std::to_string(planes) + " colour planes, must be 1";
    constexpr std::uint32_t kBitCounts[] = {1, 4, 8, 16, 24, 32};
    if (std::find(std::begin(kBitCounts), std::end(kBitCounts), bitCount) == std::end(kBitCounts))
        return std::to_string(bitCount) + " bits a pixel, must be 1, 4, 8, 16, 24 or 32";
    if (compression != 0 && compression != 3)
        return "unsupported compression " + std::to_string(compression) + compressionName(compression);
    if (compression == 3 && bitCount != 16 && bitCount != 32)
        return "BI_BITFIELDS with " + std::to_string(bitCount) + " bits a pixel, must be 16 or 32";

    const std::uint64_t offset = le(bytes, 10, 4);
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
    const std::uint64_t rows = stride * static_cast<std::uint64_t>(height < 0 ? -height : height);
    if (offset + rows > size)
        return "the pixel rows need " + std::to_string(rows) + " bytes from offset " + std::to_string(offset) +
               ", the file has " + std::to_string(size);
    // A built-in window copies the picture unscaled into its group's panel: a larger one covers
    // the controls beside it, or runs past the window's edge.
    const std::int64_t rowsHigh = height < 0 ? -height : height;
    if (unscaled && (width > kPanelWidth || rowsHigh > kPanelHeight))
        return std::to_string(width) + " by " + std::to_string(rowsHigh) + " pixels, larger than its " +
               std::to_string(kPanelWidth) + " by " + std::to_string(kPanelHeight) +
               " panel: the window would draw it over other controls; make it at most " + std::to_string(kPanelWidth) +
               " by " + std::to_string(kPanelHeight);
    return "";
}

}  // namespace changer

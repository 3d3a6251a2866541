/*
 * Lays out the records of a zip archive as byte strings and reads single numbers back out of such
 * bytes. An archive is put together as a local header, the packed data and a descriptor for each
 * entry, then the central headers, then the end record. The local header is made without the
 * checksum and sizes, so they are repeated in the central header, where a reader can find them.
 */
#include "zipformat.h"

namespace zipformat {

namespace {

constexpr std::uint16_t kVersion = 20;          // 2.0: deflate, folders
constexpr std::uint16_t kSizesAfter = 1u << 3;  // crc and sizes in a descriptor after the data
constexpr std::uint16_t kUtf8Names = 1u << 11;
// Years since 1980 from bit 9, the month from bit 5, the day below: 0 + 32 + 1 = 33.
constexpr std::uint16_t kFirstDay = (0 << 9) | (1 << 5) | 1;  // 1980-01-01, DOS date

// Low byte first, so 20 in two bytes is 14 00 in hex. `value` must fit in `width` bytes, at most
// 4, because higher bits are dropped.
void put(std::string& out, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint16_t flags(const std::string& name) {
    // Read as unsigned char, since a plain char may be signed and would then never reach 0x80.
    for (unsigned char c : name)
        if (c >= 0x80) return kSizesAfter | kUtf8Names;
    return kSizesAfter;
}

}  // namespace

std::string localHeader(const std::string& name) {
    std::string out;
    put(out, kLocalSignature, 4);
    put(out, kVersion, 2);
    put(out, flags(name), 2);
    put(out, kDeflated, 2);
    put(out, 0, 2);  // time: midnight
    put(out, kFirstDay, 2);
    put(out, 0, 4);  // crc, sizes: in the descriptor
    put(out, 0, 4);
    put(out, 0, 4);
    put(out, static_cast<std::uint32_t>(name.size()), 2);
    put(out, 0, 2);
    return out + name;
}

std::string dataDescriptor(std::uint32_t crc, std::uint32_t packed, std::uint32_t size) {
    std::string out;
    put(out, kDescriptorSignature, 4);
    put(out, crc, 4);
    put(out, packed, 4);
    put(out, size, 4);
    return out;
}

std::string centralHeader(const std::string& name, std::uint32_t crc, std::uint32_t packed, std::uint32_t size,
                          std::uint32_t offset) {
    std::string out;
    put(out, kCentralSignature, 4);
    put(out, kVersion, 2);  // made by: MS-DOS, so no system's attributes travel
    put(out, kVersion, 2);
    put(out, flags(name), 2);
    put(out, kDeflated, 2);
    put(out, 0, 2);
    put(out, kFirstDay, 2);
    put(out, crc, 4);
    put(out, packed, 4);
    put(out, size, 4);
    put(out, static_cast<std::uint32_t>(name.size()), 2);
    put(out, 0, 2);  // extra
    put(out, 0, 2);  // comment
    put(out, 0, 2);  // disk
    put(out, 0, 2);  // internal attributes
    put(out, 0, 4);  // external attributes
    put(out, offset, 4);
    return out + name;
}

std::string endRecord(std::size_t entries, std::uint64_t directorySize, std::uint64_t directoryOffset) {
    std::string out;
    put(out, kEndSignature, 4);
    put(out, 0, 2);
    put(out, 0, 2);
    put(out, static_cast<std::uint32_t>(entries), 2);
    put(out, static_cast<std::uint32_t>(entries), 2);
    put(out, static_cast<std::uint32_t>(directorySize), 4);
    put(out, static_cast<std::uint32_t>(directoryOffset), 4);
    // No archive comment, which keeps this record the last 22 bytes of the file, where unpackZip()
    // looks for it.
    put(out, 0, 2);
    return out;
}

// Goes from the highest byte down, so 14 00 gives 0, then 0 * 256 + 20 = 20. A field only partly
// inside `bytes` gives 0 too.
std::uint32_t field(std::string_view bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        if (at + static_cast<std::size_t>(i) >= bytes.size()) return 0;
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

}  // namespace zipformat

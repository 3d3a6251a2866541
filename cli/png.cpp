/*
 * Checks a PNG with a state machine, so the file can arrive in pieces cut anywhere. feed() drives
 * byte(), which gathers the signature, then each chunk's header, data and CRC, and calls
 * chunkHeader() and chunkEnd() as those parts complete. What one step learns, such as the colour
 * type, stays in members for later steps. The first fault or an accepted IEND moves stage_ to
 * Done, after which bytes are ignored; finish() gives the verdict.
 */
#include "png.h"

#include <array>

namespace changer {

namespace {

// CRC-32 as PNG defines it (ISO 3309, the polynomial reflected).
const std::array<std::uint32_t, 256>& crcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            // One step per bit, lowest first. For n = 128 seven shifts bring c to 1, and the
            // eighth gives 0xEDB88320, so that is t[128].
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

std::uint32_t crcStep(std::uint32_t crc, unsigned char c) { return crcTable()[(crc ^ c) & 0xFF] ^ (crc >> 8); }

// Reads four bytes, highest first: 00 00 01 02 is 258. The cast matters where char is signed: 0x89
// would otherwise widen to 0xFFFFFF89 and spoil the higher bytes. The caller makes sure that four
// bytes are there.
std::uint32_t big32(std::string_view s, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(s[at + i]);
    return value;
}

const std::string_view kSignature("\x89PNG\r\n\x1A\n", 8);
constexpr std::uint32_t kMaxChunk = 0x7FFFFFFF;  // PNG's bound for a length, width or height

// The bit depths PNG allows for each colour type; what else a file says, no decoder reads.
bool depthFits(int colourType, int depth) {
    switch (colourType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;  // grey
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;                 // palette
    case 2: case 4: case 6: return depth == 8 || depth == 16;  // colour, grey and alpha, colour and alpha
    }
    return false;
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// Starts from all ones and inverts at the end, as chunkHeader() and chunkEnd() do between them; no
// bytes give 0.
std::uint32_t pngCrc(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) crc = crcStep(crc, static_cast<unsigned char>(c));
    return crc ^ 0xFFFFFFFFu;
}

void PngCheck::feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size() && stage_ != Done; ++i) {
        // Image data is most of a file: its bytes go through the CRC alone.
        if (stage_ == Data && type_ != "IHDR") {
            // With left_ at 10 and 4 bytes in hand, run is 4 and the loop ends with 6 still due.
            // With left_ at 3, run is 3, the stage becomes Crc and the byte after the run goes to
            // byte() below.
            const std::size_t run = std::min<std::size_t>(left_, bytes.size() - i);
            for (std::size_t k = 0; k < run; ++k) crc_ = crcStep(crc_, static_cast<unsigned char>(bytes[i + k]));
            left_ -= static_cast<std::uint32_t>(run);
            offset_ += run;
            i += run;
            if (left_ == 0) stage_ = Crc;
            if (i == bytes.size()) break;
        }
        byte(static_cast<unsigned char>(bytes[i]));
    }
}

void PngCheck::byte(unsigned char c) {
    ++offset_;
    switch (stage_) {
    case Signature:
        gathered_ += static_cast<char>(c);
        if (gathered_.size() < kSignature.size()) return;
        if (gathered_ != kSignature) return fail("not a PNG picture: its first 8 bytes are not PNG's signature");
        gathered_.clear();
        // offset_ already counts this byte, so it is the position of the next one: 8 here, where
        // the first chunk starts.
        chunkAt_ = offset_;
        stage_ = Header;
        return;
    case Header:
        gathered_ += static_cast<char>(c);
        if (gathered_.size() == 8) chunkHeader();
        return;
    case Data:  // the header chunk's, kept to be read
        data_ += static_cast<char>(c);
        crc_ = crcStep(crc_, c);
        if (--left_ == 0) stage_ = Crc;
        return;
    case Crc:
        gathered_ += static_cast<char>(c);
        if (gathered_.size() == 4) chunkEnd();
        return;
    case Done: return;
    }
}

void PngCheck::chunkHeader() {
    const std::uint32_t length = big32(gathered_, 0);
    type_ = gathered_.substr(4);
    gathered_.clear();
    const std::string at = " at offset " + std::to_string(chunkAt_);
    // Letters are checked first because the later messages quote the type.
    for (char c : type_)
        if (!isLetter(c)) return fail("the PNG is damaged" + at + ": no chunk starts there");
    if (length > kMaxChunk) return fail("the PNG is damaged" + at + ": its " + type_ + " chunk claims " + std::to_string(length) + " bytes");
    // colourType_ doubles as the mark that a header was accepted, since header() sets it last.
    if (colourType_ < 0 && type_ != "IHDR") return fail("the PNG's first chunk is " + type_ + ", not its header IHDR");
    if (colourType_ >= 0 && type_ == "IHDR") return fail("the PNG has a second header (IHDR)" + at);
    // header() reads data_ up to index 12 and relies on this length.
    if (type_ == "IHDR" && length != 13) return fail("the PNG's header (IHDR) has " + std::to_string(length) + " bytes, not 13");
    // A chunk whose first letter is a capital is critical: a decoder that does not know it stops.
    const bool known = type_ == "IHDR" || type_ == "PLTE" || type_ == "IDAT" || type_ == "IEND";
    if (type_[0] >= 'A' && type_[0] <= 'Z' && !known)
        return fail("the PNG has a critical chunk " + type_ + at + " that no decoder knows");
    if (type_ == "IDAT" && colourType_ == 3 && !palette_)
        return fail("the PNG's colours are a palette, but it has no palette (PLTE) before its image data");
    // The CRC covers the type and the data but not the length, so the type goes in before any
    // data.
    crc_ = 0xFFFFFFFFu;
    for (char c : type_) crc_ = crcStep(crc_, static_cast<unsigned char>(c));
    data_.clear();
    left_ = length;
    stage_ = length == 0 ? Crc : Data;
}

void PngCheck::chunkEnd() {
    const std::uint32_t stored = big32(gathered_, 0);
    gathered_.clear();
    // Only critical chunks stop a decoder when damaged; it passes over other ones.
    if (stored != (crc_ ^ 0xFFFFFFFFu) && type_[0] >= 'A' && type_[0] <= 'Z')
        return fail("the PNG's " + type_ + " chunk at offset " + std::to_string(chunkAt_) + " fails its CRC: the file is damaged");
    // Read only after the CRC matched, so a damaged header is reported as damage and not as a bad
    // width or depth.
    if (type_ == "IHDR") header();
    if (type_ == "PLTE") palette_ = true;
    if (type_ == "IDAT") imageData_ = true;
    if (type_ == "IEND") {
        if (!imageData_) return fail("the PNG has no image data (IDAT)");
        stage_ = Done;  // what follows the end, decoders do not read
        return;
    }
    // The last CRC byte is counted, so this is the next chunk's start: after IHDR at 8, that is 8
    // + 4 + 4 + 13 + 4 = 33.
    chunkAt_ = offset_;
    // header() may have failed and set Done, which must not be undone.
    if (stage_ != Done) stage_ = Header;
}

void PngCheck::header() {
    const std::uint32_t width = big32(data_, 0), height = big32(data_, 4);
    const int depth = static_cast<unsigned char>(data_[8]), colourType = static_cast<unsigned char>(data_[9]);
    if (width == 0 || width > kMaxChunk) return fail("PNG width " + std::to_string(width) + ", must be 1 to " + std::to_string(kMaxChunk));
    if (height == 0 || height > kMaxChunk) return fail("PNG height " + std::to_string(height) + ", must be 1 to " + std::to_string(kMaxChunk));
    if (!depthFits(colourType, depth))
        return fail("the PNG has colour type " + std::to_string(colourType) + " with " + std::to_string(depth) +
                    " bits, which PNG does not define");
    if (data_[10] != 0) return fail("the PNG's compression method is " + std::to_string(static_cast<unsigned char>(data_[10])) + ", not 0");
    if (data_[11] != 0) return fail("the PNG's filter method is " + std::to_string(static_cast<unsigned char>(data_[11])) + ", not 0");
    if (data_[12] != 0 && data_[12] != 1)
        return fail("the PNG's interlace method is " + std::to_string(static_cast<unsigned char>(data_[12])) + ", not 0 or 1");
    colourType_ = colourType;
}

// Done stops feed(), so no later fault replaces this one.
void PngCheck::fail(std::string problem) {
    problem_ = std::move(problem);
    stage_ = Done;
}

std::string PngCheck::finish() const {
    if (!problem_.empty()) return problem_;
    // Done without a problem is reached only through an accepted IEND.
    if (stage_ == Done) return "";
    if (stage_ == Signature) return "not a PNG picture: the file is shorter than PNG's signature";
    const std::string at = " at offset " + std::to_string(offset_);
    // Nothing gathered means the bytes ran out exactly between chunks; with no header accepted
    // yet, that is right after the signature.
    if (stage_ == Header && gathered_.empty())
        return colourType_ < 0 ? "the PNG ends after its signature"
                               : "the PNG ends" + at + " without its end chunk (IEND): it is cut short";
    if (stage_ == Header) return "the PNG ends" + at + " inside a chunk's header: it is cut short";
    return "the PNG ends" + at + " inside its " + type_ + " chunk: it is cut short";
}

}  // namespace changer

// Whether a PNG file holds what a PNG decoder needs, read from its chunks as the file streams
// by: a header with values a decoder takes, every critical chunk whole and matching its CRC, a
// palette where the colours need one, image data and the end chunk. The compressed pixels are
// not inflated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace changer {

// PNG's CRC-32 of `bytes` (a chunk's type and data).
std::uint32_t pngCrc(std::string_view bytes);

class PngCheck {
public:
    // The file's next bytes, from its first on.
    void feed(std::string_view bytes);
    // The first fault found, in words for the author; empty when there is none.
    std::string finish() const;

private:
    void byte(unsigned char c);
    void chunkHeader();
    void chunkEnd();
    void header();
    void fail(std::string problem);

    enum Stage { Signature, Header, Data, Crc, Done } stage_ = Signature;
    std::string gathered_;      // the signature, a chunk's header or its CRC, as it comes
    std::string type_;          // the chunk being read
    std::string data_;          // its data, for the header chunk only
    std::uint32_t left_ = 0;    // of its data
    std::uint32_t crc_ = 0;     // over its type and data so far
    std::uint64_t offset_ = 0;  // bytes fed
    std::uint64_t chunkAt_ = 0; // where the chunk being read starts
    int colourType_ = -1;       // from the header; -1 before it
    bool palette_ = false, imageData_ = false;
    std::string problem_;
};

}  // namespace changer

// Whether a JPEG file holds what Windows' JPEG decoder reads, from its segments as the file
// streams by: a frame header of a kind it decodes (baseline or progressive, 8 bits a sample,
// 1, 3 or 4 colour components, a size of its own), every quantisation table the components
// use, image data and the end marker. The coded pixels are not decoded.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace changer {

class JpegCheck {
public:
    // The file's next bytes, from its first on.
    void feed(std::string_view bytes);
    // The first fault found, in words for the author; empty when there is none.
    std::string finish() const;

private:
    void byte(unsigned char c);
    void segmentEnd();
    void frame(unsigned char marker);
    void tables();
    void scan();
    void fail(std::string problem);

    enum Stage { Start, Marker, Length, Segment, Coded, Done } stage_ = Start;
    std::uint64_t offset_ = 0;    // bytes fed
    std::uint64_t markerAt_ = 0;  // where the segment being read starts
    unsigned char marker_ = 0;    // its marker; 0 while the next one is awaited
    std::string gathered_;        // the start, or a segment's length, as it comes
    std::string data_;            // a segment's data, for those that are read
    std::uint32_t left_ = 0;      // of the segment's data
    bool keep_ = false;           // whether the segment's data is read
    bool afterFF_ = false;        // in the coded data: the last byte was FF
    bool framed_ = false;         // the frame header was read
    std::vector<int> quantisers_; // the table each component uses
    std::bitset<4> defined_;      // the quantisation tables given so far
    std::string problem_;
};

}  // namespace changer

/*
 * Walks a JPEG's bytes as a state machine that may be handed the file in pieces of any size. feed
 * passes bytes to byte, which finds a marker, reads its length, then gathers or skips the
 * segment's data; segmentEnd hands a gathered segment to frame, tables or scan. These share the
 * members that say which quantisation tables the components name and which are defined, and scan
 * compares the two before the coded data starts. The first fault stops the walk, and finish,
 * called after the last piece, turns the state reached into the verdict.
 */
#include "jpeg.h"

namespace changer {

namespace {

constexpr unsigned char kStartOfImage = 0xD8, kEndOfImage = 0xD9, kStartOfScan = 0xDA, kQuantisation = 0xDB;

// SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC).
bool isFrame(unsigned char marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// How a frame Windows does not decode is coded.
const char* frameKind(unsigned char marker) {
    switch (marker) {
    case 0xC3: return "lossless";
    case 0xC5: case 0xC6: case 0xC7: return "hierarchical";
    case 0xCB: return "lossless with arithmetic coding";
    case 0xCD: case 0xCE: case 0xCF: return "hierarchical with arithmetic coding";
    }
    return "with arithmetic coding";  // C9, CA
}

// Big-endian, so 01 2C gives 300. The casts keep bytes from 80 up from turning negative where char
// is signed. The caller makes sure that at + 1 lies inside s.
std::uint32_t big16(std::string_view s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 8 | static_cast<unsigned char>(s[at + 1]);
}

}  // namespace

void JpegCheck::feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size() && stage_ != Done; ++i) {
        // Segments passed over and the coded data are most of a file.
        if (stage_ == Segment && !keep_) {
            // Skips in one step what this piece holds of the segment. If the segment goes on in
            // the next piece, left_ carries the rest over; if it ends here, bytes[i] is already
            // the first byte of the next marker.
            const std::size_t run = std::min<std::size_t>(left_, bytes.size() - i);
            left_ -= static_cast<std::uint32_t>(run);
            offset_ += run;
            i += run;
            if (left_ == 0) segmentEnd();
            if (i == bytes.size()) break;
        }
        byte(static_cast<unsigned char>(bytes[i]));
    }
}

void JpegCheck::byte(unsigned char c) {
    ++offset_;
    switch (stage_) {
    case Start:
        gathered_ += static_cast<char>(c);
        if (gathered_.size() < 2) return;
        if (gathered_ != "\xFF\xD8") return fail("not a JPEG picture: it does not start with FF D8");
        gathered_.clear();
        stage_ = Marker;
        return;
    case Marker:
        if (marker_ == 0) {
            // Fill bytes (FF) may stand before a marker.
            if (c != 0xFF && !afterFF_)
                return fail("the JPEG is damaged at offset " + std::to_string(offset_ - 1) + ": no marker starts there");
            if (c == 0xFF) {
                // With several fill bytes the marker's offset is that of the first FF. offset_
                // already counts the current byte, hence the minus 1.
                if (!afterFF_) markerAt_ = offset_ - 1;
                afterFF_ = true;
                return;
            }
            afterFF_ = false;
            marker_ = c;
        }
        if (marker_ == kStartOfImage) return fail("the JPEG starts again (FF D8) at offset " + std::to_string(markerAt_));
        if (marker_ == kEndOfImage) return fail("the JPEG ends (FF D9) at offset " + std::to_string(markerAt_) + " before its image data");
        // Markers without a segment.
        if ((marker_ >= 0xD0 && marker_ <= 0xD7) || marker_ == 0x01) {
            marker_ = 0;
            return;
        }
        gathered_.clear();
        stage_ = Length;
        return;
    case Length:
        gathered_ += static_cast<char>(c);
        if (gathered_.size() < 2) return;
        if (big16(gathered_, 0) < 2) return fail("the JPEG is damaged at offset " + std::to_string(markerAt_) + ": a segment shorter than its length");
        // The length counts its own two bytes: 00 43 is 67, which leaves 65 bytes of data.
        left_ = big16(gathered_, 0) - 2;
        // Every marker that segmentEnd dispatches must be kept here, or its handler would find
        // data_ empty.
        keep_ = isFrame(marker_) || marker_ == kQuantisation || marker_ == kStartOfScan;
        data_.clear();
        stage_ = Segment;
        // An empty segment ends at once; in the Segment stage the countdown would wrap below zero.
        if (left_ == 0) segmentEnd();
        return;
    case Segment:  // one that is read
        data_ += static_cast<char>(c);
        if (--left_ == 0) segmentEnd();
        return;
    case Coded:
        // In the coded data an FF is followed by 00 or a marker; only the end matters here.
        if (afterFF_ && c == kEndOfImage) stage_ = Done;
        afterFF_ = c == 0xFF;
        return;
    case Done: return;
    }
}

// The next marker is set up before the handlers run, because scan and fail move on to another
// stage and that must stand.
void JpegCheck::segmentEnd() {
    const unsigned char marker = marker_;
    marker_ = 0;
    stage_ = Marker;
    if (isFrame(marker)) frame(marker);
    else if (marker == kQuantisation) tables();
    else if (marker == kStartOfScan) scan();
}

void JpegCheck::frame(unsigned char marker) {
    const std::string at = " at offset " + std::to_string(markerAt_);
    // Baseline, extended and progressive Huffman coding: what the decoders of every Windows read.
    if (marker > 0xC2)
        return fail(std::string("the JPEG is coded ") + frameKind(marker) + " (SOF" + std::to_string(marker - 0xC0) +
                    "), which Windows' JPEG decoder does not read: save it as a baseline or progressive JPEG");
    if (framed_) return fail("the JPEG has a second frame header" + at);
    if (data_.size() < 6) return fail("the JPEG's frame header" + at + " is too short");
    const unsigned precision = static_cast<unsigned char>(data_[0]);
    const std::uint32_t height = big16(data_, 1), width = big16(data_, 3);
    const std::size_t components = static_cast<unsigned char>(data_[5]);
    // Six fixed bytes, then three for each component: 3 components take 15. The message adds the
    // two length bytes to both figures, so it says 17.
    if (data_.size() != 6 + 3 * components)
        return fail("the JPEG's frame header" + at + " has " + std::to_string(data_.size() + 2) + " bytes; its " +
                    std::to_string(components) + " components need " + std::to_string(8 + 3 * components));
    if (precision != 8)
        return fail("the JPEG has " + std::to_string(precision) + " bits a sample, which Windows' JPEG decoder does not read: "
                    "save it with 8");
    if (width == 0) return fail("JPEG width 0, must be at least 1");
    if (height == 0) return fail("JPEG height 0 (given later, by a DNL marker), which Windows' JPEG decoder does not read");
    if (components != 1 && components != 3 && components != 4)
        return fail("the JPEG has " + std::to_string(components) + " colour components; 1 (grey), 3 (colour) or 4 (CMYK) are read");
    // The third byte of a component's entry names its table. Whether that table exists is left to
    // scan, since tables may also come after the frame header.
    for (std::size_t i = 0; i < components; ++i) quantisers_.push_back(static_cast<unsigned char>(data_[6 + 3 * i + 2]));
    framed_ = true;
}

void JpegCheck::tables() {
    for (std::size_t at = 0; at < data_.size();) {
        const unsigned char spec = static_cast<unsigned char>(data_[at]);
        // One segment may hold several tables. The high half of spec picks entries of one or two
        // bytes and the low half the table's number: 00 takes 65 bytes for table 0, 11 (hex) takes
        // 129 for table 1.
        const std::size_t size = 1 + 64 * ((spec >> 4) + 1u);
        if ((spec >> 4) > 1 || (spec & 15) > 3 || at + size > data_.size())
            return fail("the JPEG's quantisation tables at offset " + std::to_string(markerAt_) + " are damaged");
        defined_.set(spec & 15);
        at += size;
    }
}

void JpegCheck::scan() {
    if (!framed_) return fail("the JPEG's image data at offset " + std::to_string(markerAt_) + " comes before its frame header");
    for (std::size_t i = 0; i < quantisers_.size(); ++i)
        if (quantisers_[i] > 3 || !defined_.test(static_cast<std::size_t>(quantisers_[i])))
            return fail("the JPEG's component " + std::to_string(i + 1) + " uses quantisation table " +
                        std::to_string(quantisers_[i]) + ", which the file does not give");
    // Cleared so that a first coded byte of D9 is not taken for the end marker.
    afterFF_ = false;
    stage_ = Coded;
}

void JpegCheck::fail(std::string problem) {
    problem_ = std::move(problem);
    // Done ends feed's loop, so later bytes cannot replace the first problem.
    stage_ = Done;
}

std::string JpegCheck::finish() const {
    if (!problem_.empty()) return problem_;
    // Done without a problem is reached only through the end marker in the coded data.
    if (stage_ == Done) return "";
    // Fewer than two bytes came, which includes an empty file.
    if (stage_ == Start) return "not a JPEG picture: it does not start with FF D8";
    const std::string at = " at offset " + std::to_string(offset_);
    if (stage_ == Coded) return "the JPEG ends" + at + " without its end marker (FF D9): it is cut short";
    return "the JPEG ends" + at + " before its image data: it is cut short";
}

}  // namespace changer

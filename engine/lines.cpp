#include "lines.h"

#include <algorithm>
#include <cstring>

namespace changer {

std::size_t findPair(const char* p, std::size_t n, char before, char at, bool equal) {
    // Blocks of fixed size without an early exit, so the compiler can vectorise the test.
    constexpr std::size_t kBlock = 64;
    std::size_t i = 1;
    for (; i + kBlock <= n; i += kBlock) {
        unsigned char hit = 0;
        for (std::size_t j = i; j < i + kBlock; ++j) hit |= (p[j] == at) & ((p[j - 1] == before) == equal);
        if (hit) break;
    }
    for (; i < n; ++i)
        if (p[i] == at && (p[i - 1] == before) == equal) return i;
    return n;
}

std::ptrdiff_t StringSource::read(char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, text_.size());
    std::memcpy(buffer, text_.data(), n);
    text_.remove_prefix(n);
    return static_cast<std::ptrdiff_t>(n);
}

bool StringSink::write(const char* data, std::size_t size) {
    text_.append(data, size);
    return true;
}

LineReader::LineReader(ByteSource& source, std::size_t bufferSize)
    : source_(source), buffer_(new char[bufferSize]), capacity_(bufferSize) {}

bool LineReader::fill() {
    if (ended_) return false;
    begin_ = end_ = 0;
    const std::ptrdiff_t n = source_.read(buffer_.get(), capacity_);
    if (n < 0) {
        failed_ = true;
        ended_ = true;
        return false;
    }
    if (n == 0) {
        ended_ = true;
        return false;
    }
    end_ = static_cast<std::size_t>(n);
    // 0x1A ends the input: keep what stands before it and read nothing more.
    if (const void* eof = std::memchr(buffer_.get(), 0x1A, end_)) {
        end_ = static_cast<std::size_t>(static_cast<const char*>(eof) - buffer_.get());
        ended_ = true;
    }
    return true;
}

bool LineReader::next(std::string_view& line) {
    longLine_.clear();
    bool spanning = false;  // part of the line already sits in longLine_
    for (;;) {
        const char* data = buffer_.get() + begin_;
        const std::size_t avail = end_ - begin_;
        if (const void* lf = std::memchr(data, '\n', avail)) {
            std::size_t len = static_cast<std::size_t>(static_cast<const char*>(lf) - data);
            begin_ += len + 1;
            lastHadEnd_ = true;
            if (!spanning) {
                if (len > 0 && data[len - 1] == '\r') --len;
                line = std::string_view(data, len);
                return true;
            }
            longLine_.append(data, len);
            if (!longLine_.empty() && longLine_.back() == '\r') longLine_.pop_back();
            line = longLine_;
            return true;
        }
        if (avail > 0) {
            longLine_.append(data, avail);
            spanning = true;
        }
        begin_ = end_;
        if (!fill()) {
            if (!spanning) return false;
            // A last line without a line end; a CR at its end is not a line end.
            lastHadEnd_ = false;
            line = longLine_;
            return true;
        }
    }
}

std::string_view LineReader::bufferedLines() const {
    std::size_t end = end_;
    while (end > begin_ && buffer_[end - 1] != '\n') --end;
    return std::string_view(buffer_.get() + begin_, end - begin_);
}

void LineReader::consume(std::size_t bytes) {
    if (bytes == 0) return;
    begin_ += bytes;
    lastHadEnd_ = true;
}

LineWriter::LineWriter(ByteSink& sink, std::size_t bufferSize)
    : sink_(sink), buffer_(new char[bufferSize]), capacity_(bufferSize) {}

LineWriter::~LineWriter() = default;

// Fills the buffer before each write, so the sink gets whole buffers at aligned offsets.
void LineWriter::put(const char* data, std::size_t size) {
    while (ok_ && size > 0) {
        if (used_ == 0 && size >= capacity_) {
            const std::size_t whole = size - size % capacity_;
            ok_ = sink_.write(data, whole);
            data += whole;
            size -= whole;
            continue;
        }
        const std::size_t n = std::min(size, capacity_ - used_);
        std::memcpy(buffer_.get() + used_, data, n);
        used_ += n;
        data += n;
        size -= n;
        if (used_ == capacity_) flush();
    }
}

void LineWriter::line(std::string_view text) {
    put(text.data(), text.size());
    put("\r\n", 2);
}

void LineWriter::lines(std::string_view text) {
    // Most files already end their lines with CR LF: then the bytes pass as they are.
    const char* p = text.data();
    const std::size_t n = text.size();
    if (n > 0 && p[0] != '\n' && findPair(p, n, '\r', '\n', false) == n) {
        put(p, n);
        return;
    }
    // Files with LF ends: copied line by line straight into the buffer, a CR added where missing.
    const char* end = p + n;
    while (p < end && ok_) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        std::size_t len = static_cast<std::size_t>(lf - p);
        if (len > 0 && lf[-1] == '\r') --len;
        if (capacity_ - used_ >= len + 2) {
            char* out = buffer_.get() + used_;
            std::memcpy(out, p, len);
            out[len] = '\r';
            out[len + 1] = '\n';
            used_ += len + 2;
        } else {
            put(p, len);
            put("\r\n", 2);
        }
        p = lf + 1;
    }
}

bool LineWriter::flush() {
    if (ok_ && used_ > 0) ok_ = sink_.write(buffer_.get(), used_);
    used_ = 0;
    return ok_;
}

}  // namespace changer

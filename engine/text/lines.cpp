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
    // Two bytes at least, so a piece of a long line always moves on past a held-back CR.
    : source_(source), buffer_(new char[std::max<std::size_t>(bufferSize, 2)]),
      capacity_(std::max<std::size_t>(bufferSize, 2)) {}

// Keeps the unread bytes, moved to the front, and reads more after them.
void LineReader::fill() {
    if (ended_) return;
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        base_ += begin_;
        end_ -= begin_;
        begin_ = 0;
    }
    const std::ptrdiff_t n = source_.read(buffer_.get() + end_, capacity_ - end_);
    if (n <= 0) {
        if (n < 0) failure_ = {ReadFailure::Io, source_.errorText(), 0};
        ended_ = true;
        return;
    }
    const std::size_t filled = end_ + static_cast<std::size_t>(n);
    // 0x1A ends the input: keep what stands before it and read nothing more as lines.
    if (const void* eof = std::memchr(buffer_.get() + end_, 0x1A, filled - end_)) {
        const auto at = static_cast<std::size_t>(static_cast<const char*>(eof) - buffer_.get());
        checkAfterEndMark(at, filled);
        end_ = at;
        ended_ = true;
        return;
    }
    end_ = filled;
}

// Only more 0x1A bytes may follow the end mark: anything else would be lost by a rewrite.
void LineReader::checkAfterEndMark(std::size_t at, std::size_t filled) {
    const auto isMark = [](char c) { return c == 0x1A; };
    bool clean = std::all_of(buffer_.get() + at, buffer_.get() + filled, isMark);
    char scratch[4096];
    while (clean) {
        const std::ptrdiff_t n = source_.read(scratch, sizeof scratch);
        if (n < 0) {
            failure_ = {ReadFailure::Io, source_.errorText(), 0};
            return;
        }
        if (n == 0) return;
        clean = std::all_of(scratch, scratch + n, isMark);
    }
    failure_ = {ReadFailure::DataAfterEndMark, "", base_ + at};
}

bool LineReader::next(std::string_view& line) {
    while (partial_) more();
    for (;;) {
        const char* data = buffer_.get() + begin_;
        const std::size_t avail = end_ - begin_;
        if (const void* lf = std::memchr(data, '\n', avail)) {
            std::size_t len = static_cast<std::size_t>(static_cast<const char*>(lf) - data);
            lineOffset_ = base_ + begin_;
            begin_ += len + 1;
            if (len > 0 && data[len - 1] == '\r') --len;
            line = std::string_view(data, len);
            lastHadEnd_ = true;
            return true;
        }
        if (ended_) {
            if (avail == 0) return false;
            // A last line without a line end; a CR at its end is not a line end.
            lineOffset_ = base_ + begin_;
            begin_ = end_;
            line = std::string_view(data, avail);
            lastHadEnd_ = false;
            return true;
        }
        if (begin_ == 0 && end_ == capacity_) {
            // Longer than the buffer: its first piece; a CR at the end may begin its line end.
            lineOffset_ = base_;
            const std::size_t n = data[avail - 1] == '\r' ? avail - 1 : avail;
            begin_ += n;
            line = std::string_view(data, n);
            partial_ = true;
            return true;
        }
        fill();
    }
}

std::string_view LineReader::more() {
    for (;;) {
        const char* data = buffer_.get() + begin_;
        const std::size_t avail = end_ - begin_;
        if (const void* lf = std::memchr(data, '\n', avail)) {
            std::size_t len = static_cast<std::size_t>(static_cast<const char*>(lf) - data);
            begin_ += len + 1;
            if (len > 0 && data[len - 1] == '\r') --len;
            partial_ = false;
            lastHadEnd_ = true;
            return std::string_view(data, len);
        }
        if (ended_) {
            begin_ = end_;
            partial_ = false;
            lastHadEnd_ = false;
            return std::string_view(data, avail);
        }
        if (avail > 1 || (avail == 1 && data[0] != '\r')) {
            const std::size_t n = data[avail - 1] == '\r' ? avail - 1 : avail;
            begin_ += n;
            return std::string_view(data, n);
        }
        fill();
    }
}

bool LineReader::nextWhole(std::string& line) {
    std::string_view piece;
    if (!next(piece)) return false;
    line.append(piece);
    while (partial_) line.append(more());
    return true;
}

std::string_view LineReader::bufferedLines() const {
    if (partial_) return {};
    std::size_t end = end_;
    while (end > begin_ && buffer_[end - 1] != '\n') --end;
    return std::string_view(buffer_.get() + begin_, end - begin_);
}

void LineReader::consume(std::size_t bytes) {
    if (bytes == 0) return;
    begin_ += bytes;
    lastHadEnd_ = true;
}

std::size_t lineAtOffset(ByteSource& source, std::uint64_t offset) {
    std::size_t line = 1;
    std::uint64_t at = 0;
    char buffer[64 * 1024];
    while (at < offset) {
        const std::ptrdiff_t n = source.read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, offset - at)));
        if (n <= 0) break;
        line += static_cast<std::size_t>(std::count(buffer, buffer + n, '\n'));
        at += static_cast<std::uint64_t>(n);
    }
    return line;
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

// The line model shared by every reader and writer of settings, snippet and variant files.
//
// Reading: LF ends a line, a CR directly before it belongs to the line end, any other CR stays
// in the line. A last line without a line end is still a line. A byte 0x1A ends the input.
// Writing: every line is followed by CR LF.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace changer {

// Where a reader gets its bytes: a file or text in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills up to `size` bytes; returns how many (0 at the end), or -1 on a read error.
    virtual std::ptrdiff_t read(char* buffer, std::size_t size) = 0;
    // Why the last read failed, for messages.
    virtual std::string errorText() const { return "read error"; }
};

// Where a writer puts its bytes: a replacement file or text in memory.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all `size` bytes or returns false (and remembers why).
    virtual bool write(const char* data, std::size_t size) = 0;
    virtual std::string errorText() const { return "write error"; }
};

class StringSource final : public ByteSource {
public:
    explicit StringSource(std::string_view text) : text_(text) {}
    std::ptrdiff_t read(char* buffer, std::size_t size) override;

private:
    std::string_view text_;
};

class StringSink final : public ByteSink {
public:
    bool write(const char* data, std::size_t size) override;
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The first i >= 1 below n where p[i] == at and p[i - 1] is (equal) or is not (!equal) `before`;
// n if there is none. The engine's scans for line starts and bare LFs.
std::size_t findPair(const char* p, std::size_t n, char before, char at, bool equal);

class LineReader {
public:
    explicit LineReader(ByteSource& source, std::size_t bufferSize = 256 * 1024);

    // The next line, valid until the next call; false once the input has ended.
    bool next(std::string_view& line);
    // Whether the last line read was followed by a line end (true before any line).
    bool lastLineHadEnd() const { return lastHadEnd_; }
    // The whole lines already read ahead (up to and including the last buffered LF), for
    // callers that pass lines through in bulk; empty when no whole line is buffered.
    std::string_view bufferedLines() const;
    // Takes `bytes` of bufferedLines() as read; they must end at a line end.
    void consume(std::size_t bytes);
    // A read error ended the input early.
    bool failed() const { return failed_; }
    std::string errorText() const { return source_.errorText(); }

private:
    bool fill();

    ByteSource& source_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t begin_ = 0, end_ = 0;
    std::string longLine_;  // a line that spans buffer refills
    bool ended_ = false;    // no more bytes will come from the source
    bool lastHadEnd_ = true;
    bool failed_ = false;
};

class LineWriter {
public:
    explicit LineWriter(ByteSink& sink, std::size_t bufferSize = 256 * 1024);
    ~LineWriter();  // does not flush: an unflushed writer is an abandoned one
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    void line(std::string_view text);  // the line and CR LF
    // Whole lines as read (LF or CR LF ends, no 0x1A), each written with CR LF.
    void lines(std::string_view text);
    // Whole lines that are known to end with CR LF already.
    void crlfLines(std::string_view text) { put(text.data(), text.size()); }
    // Hands the buffered bytes to the sink; false if this or any earlier write failed.
    bool flush();
    bool ok() const { return ok_; }
    std::string errorText() const { return sink_.errorText(); }

private:
    void put(const char* data, std::size_t size);

    ByteSink& sink_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    bool ok_ = true;
};

}  // namespace changer

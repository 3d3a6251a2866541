// The line model shared by every reader and writer of settings, snippet and variant files.
//
// Reading: LF ends a line, a CR directly before it belongs to the line end, any other CR stays
// in the line. A last line without a line end is still a line. A byte 0x1A ends the input; a
// 0x1A with anything but more 0x1A bytes after it is a read failure, since the bytes after it
// would be lost. Writing: every line is followed by CR LF.
//
// Memory stays within the buffers: a line longer than the reader's buffer comes in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Why a reader stopped before the end of its input.
struct ReadFailure {
    enum Kind { None, Io, DataAfterEndMark } kind = None;
    std::string detail;        // Io: the system's words
    std::uint64_t offset = 0;  // DataAfterEndMark: where the 0x1A stands, from 0
    explicit operator bool() const { return kind != None; }
};

constexpr std::size_t kDefaultLineBuffer = 256 * 1024;

class LineReader {
public:
    explicit LineReader(ByteSource& source, std::size_t bufferSize = kDefaultLineBuffer);

    // The next line, valid until the next call; false once the input has ended. A line longer
    // than the buffer comes in pieces: `line` is its first piece, partial() is then true and
    // more() gives the rest. A line that fits the buffer always comes whole.
    bool next(std::string_view& line);
    bool partial() const { return partial_; }
    // The next piece of a partial line; after its last piece partial() is false.
    std::string_view more();
    // Appends the whole next line to `line` (for callers that keep lines; memory follows them).
    bool nextWhole(std::string& line);
    // Whether the last line read was followed by a line end (true before any line).
    bool lastLineHadEnd() const { return lastHadEnd_; }
    // Where the last line that next() gave starts in the input, from 0.
    std::uint64_t lineOffset() const { return lineOffset_; }
    // The whole lines already read ahead (up to and including the last buffered LF), for
    // callers that pass lines through in bulk; empty when no whole line is buffered.
    std::string_view bufferedLines() const;
    // Takes `bytes` of bufferedLines() as read; they must end at a line end.
    void consume(std::size_t bytes);
    // A read error, or data after a 0x1A, ended the input early.
    bool failed() const { return static_cast<bool>(failure_); }
    const ReadFailure& failure() const { return failure_; }

private:
    void fill();
    void checkAfterEndMark(std::size_t at, std::size_t filled);

    ByteSource& source_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t begin_ = 0, end_ = 0;
    std::uint64_t base_ = 0;  // input offset of buffer_[0]
    std::uint64_t lineOffset_ = 0;
    bool ended_ = false;  // no more bytes will come from the source
    bool partial_ = false;
    bool lastHadEnd_ = true;
    ReadFailure failure_;
};

// The line (from 1) that holds byte `offset` of `source`, read from its start.
std::size_t lineAtOffset(ByteSource& source, std::uint64_t offset);

class LineWriter {
public:
    explicit LineWriter(ByteSink& sink, std::size_t bufferSize = kDefaultLineBuffer);
    ~LineWriter();  // does not flush: an unflushed writer is an abandoned one
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    void line(std::string_view text);  // the line and CR LF
    void piece(std::string_view text) { put(text.data(), text.size()); }  // part of a line
    void endLine() { put("\r\n", 2); }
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

// The diff's lines (internal to cli/diff.cpp and its parts): 64-bit line hashes, the two input
// files read by offset (a missing old file reads as empty), the output that remembers a failed
// write, and LineCursor, which reads lines through one fixed buffer from any offset, hashing a
// line longer than the buffer as it streams past, and prints a line again from its offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace changer::diffing {

using u64 = std::uint64_t;

// ---- Line hashes: 64 bits over the bytes and the length, fed in pieces for long lines ----

u64 hashBytes(const char* p, std::size_t n);

// ---- Files: positional reads; a missing old file reads as empty ----

class InputFile {
public:
    ~InputFile();
    bool open(const std::string& path, bool missingIsEmpty, std::string& error);
    // Up to `size` bytes from `offset`: how many (0 at the end), or -1 with errorText().
    std::ptrdiff_t readAt(u64 offset, char* buffer, std::size_t size);
    const std::string& errorText() const { return error_; }

private:
    std::ptrdiff_t fail();
    std::FILE* file_ = nullptr;
    std::string path_, error_;
    u64 position_ = 0;
};

// Everything written to `out` goes through here, so one failure is remembered.
class Output {
public:
    explicit Output(std::FILE* out) : out_(out) {}
    void put(const char* p, std::size_t n) {
        if (ok_ && n > 0 && std::fwrite(p, 1, n, out_) != n) ok_ = false;
    }
    void put(const std::string& s) { put(s.data(), s.size()); }
    bool finish() { return std::fflush(out_) == 0 && ok_ && !std::ferror(out_); }

private:
    std::FILE* out_;
    bool ok_ = true;
};

// ---- Lines read through a buffer, from any offset ----

struct Line {
    u64 offset = 0, length = 0;
    const char* bytes = nullptr;  // the whole line, until the cursor moves; null for a long line
    u64 hash = 0;
    bool hashed = false;

    u64 key() {
        if (!hashed) hash = hashBytes(bytes, length), hashed = true;
        return hash;
    }
};

inline bool sameLine(Line& a, Line& b) {
    if (a.length != b.length) return false;
    if (a.bytes && b.bytes) return std::memcmp(a.bytes, b.bytes, a.length) == 0;
    return a.key() == b.key();
}

class LineCursor {
public:
    explicit LineCursor(InputFile& file);

    void seek(u64 offset) {
        if (offset >= base_ && offset <= base_ + end_) {
            begin_ = static_cast<std::size_t>(offset - base_);
        } else {
            base_ = offset;
            begin_ = end_ = 0;
            atEof_ = false;
        }
    }
    u64 position() const { return base_ + begin_; }
    bool failed() const { return failed_; }
    bool atEnd() { return begin_ == end_ && !fill(); }

    // The next line; a line longer than the buffer is hashed as it streams past, others only when
    // `wantHash`. False at the end of the file or on a read error.
    bool next(Line& line, bool wantHash);

    // Writes the next line after `prefix`, as GNU diff does; returns its length (0 at the end).
    u64 print(char prefix, Output& out);

private:
    template <class Take>
    u64 passLine(Take take);
    bool fill();

    InputFile& file_;
    std::unique_ptr<char[]> buffer_;
    u64 base_ = 0;  // the file offset of buffer_[0]
    std::size_t begin_ = 0, end_ = 0;
    bool atEof_ = false, failed_ = false;
    bool lastHadLf_ = false;
};

}  // namespace changer::diffing

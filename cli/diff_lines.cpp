// The diff's lines (see diff_lines.h): the line hash (a multiply-and-fold over 8-byte words,
// then the length), the input files' positional reads (Win32 wide paths on Windows), and the
// LineCursor's buffering: lines found in its one buffer, a longer line hashed or printed piece
// by piece as it passes.
#include "diff_lines.h"

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include "widetext.h"
#endif

namespace changer::diffing {

namespace {

// Reads lines by file offset and hashes them the same way however they are cut into pieces. A
// LineCursor asks its InputFile for bytes at an absolute offset, so several cursors can share one
// file, which seeks when another cursor has moved it. next() takes a line from the buffer while it
// fits and otherwise falls back on passLine(), which print() uses for lines of any length. A read
// error makes a cursor fail for good, and failed() tells that apart from the end of the file.
constexpr std::size_t kBufferSize = 64 * 1024;

// XORs the upper half of the 128-bit product into the lower, so the overflow counts too: 2^63
// times 2 gives 1, where a 64-bit product would be 0.
inline u64 mix(u64 a, u64 b) {
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<u64>(r) ^ static_cast<u64>(r >> 64);
}

// tail_ carries the 0 to 7 bytes that do not fill a word yet, which makes the hash independent of
// where the pieces are cut: after 3 bytes, a piece of 10 completes the word with 5 and leaves 5.
class Hasher {
public:
    void update(const char* p, std::size_t n) {
        if (tailSize_ > 0) {
            const std::size_t take = std::min(n, 8 - tailSize_);
            std::memcpy(tail_ + tailSize_, p, take);
            tailSize_ += take, p += take, n -= take;
            if (tailSize_ < 8) return;
            word(tail_);
            tailSize_ = 0;
        }
        for (; n >= 8; p += 8, n -= 8) word(p);
        std::memcpy(tail_, p, n);
        tailSize_ = n;
    }
    u64 finish(u64 length) const {
        char last[8] = {};
        std::memcpy(last, tail_, tailSize_);
        u64 w;
        std::memcpy(&w, last, 8);
        // Zero padding makes a short tail look like one that really ends in zero bytes; mixing in
        // the length tells them apart.
        return mix(mix(h_ ^ w ^ 0x9E3779B97F4A7C15ull, 0xD6E8FEB86659FD93ull) ^ length, 0xA0761D6478BD642Full);
    }

private:
    void word(const char* p) {
        u64 w;
        std::memcpy(&w, p, 8);
        h_ = mix(h_ ^ w, 0xE7037ED1A0B428DBull);
    }
    u64 h_ = 0x8EBC6AF09C88C6E3ull;
    char tail_[8] = {};
    std::size_t tailSize_ = 0;
};

}  // namespace

u64 hashBytes(const char* p, std::size_t n) {
    Hasher h;
    h.update(p, n);
    return h.finish(n);
}

InputFile::~InputFile() {
    if (file_) std::fclose(file_);
}

bool InputFile::open(const std::string& path, bool missingIsEmpty, std::string& error) {
    if (path.empty() && missingIsEmpty) return true;
#ifdef _WIN32
    const std::wstring wide = changer::wide(path);
    // Shared for deletion too: a dry run's new files are deleted when their creator closes them.
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        errno = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
    } else {
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
        if (fd < 0) CloseHandle(handle);
        else if (!(file_ = _fdopen(fd, "rb"))) _close(fd);
    }
#else
    file_ = std::fopen(path.c_str(), "rb");
#endif
    if (!file_) {
        if (errno == ENOENT && missingIsEmpty) return true;
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::setvbuf(file_, nullptr, _IONBF, 0);  // the cursors buffer
    path_ = path;
    return true;
}

std::ptrdiff_t InputFile::readAt(u64 offset, char* buffer, std::size_t size) {
    if (!file_) return 0;
    if (offset != position_) {
#ifdef _WIN32
        const int failed = _fseeki64(file_, static_cast<long long>(offset), SEEK_SET);
#else
        const int failed = fseeko(file_, static_cast<off_t>(offset), SEEK_SET);
#endif
        if (failed) return fail();
        position_ = offset;
    }
    const std::size_t n = std::fread(buffer, 1, size, file_);
    if (n == 0 && std::ferror(file_)) return fail();
    position_ += n;
    return static_cast<std::ptrdiff_t>(n);
}

std::ptrdiff_t InputFile::fail() {
    error_ = path_ + ": " + std::strerror(errno);
    std::clearerr(file_);
    // The stream's place is unknown after an error; this value makes the next readAt() seek.
    position_ = ~u64{0};
    return -1;
}

LineCursor::LineCursor(InputFile& file) : file_(file), buffer_(new char[kBufferSize]) {}

bool LineCursor::next(Line& line, bool wantHash) {
    line.offset = position();
    std::size_t scanned = 0;
    for (;;) {
        const char* start = buffer_.get() + begin_;
        const void* lf = std::memchr(start + scanned, '\n', end_ - begin_ - scanned);
        if (lf || (end_ > begin_ && atEof_)) {
            const std::size_t length =
                lf ? static_cast<const char*>(lf) - start + 1 : end_ - begin_;
            line.length = length;
            line.bytes = start;
            line.hashed = wantHash;
            if (wantHash) line.hash = hashBytes(start, length);
            begin_ += length;
            return true;
        }
        scanned = end_ - begin_;
        if (scanned == kBufferSize) break;
        // At the end of the file the bytes left are a last line without LF, so the loop goes round
        // once more for them. After a read error they are not returned.
        if (!fill() && !(atEof_ && end_ > begin_)) return false;
    }
    Hasher hasher;
    const u64 length = passLine([&](const char* p, std::size_t n) { hasher.update(p, n); });
    line.length = length;
    line.bytes = nullptr;
    line.hash = hasher.finish(length);
    line.hashed = true;
    return !failed_;
}

u64 LineCursor::print(char prefix, Output& out) {
    if (atEnd()) return 0;
    out.put(&prefix, 1);
    const u64 length = passLine([&](const char* p, std::size_t n) { out.put(p, n); });
    static constexpr char kNoNewline[] = "\n\\ No newline at end of file\n";
    // The returned length leaves the marker out, because HunkWriter adds it to file offsets. A
    // line cut short by a read error gets no marker.
    if (lastHadLf_ || failed_) return length;
    out.put(kNoNewline, sizeof kNoNewline - 1);
    return length;
}

// Hands the rest of the current line, LF included, to `take` piece by piece; its length.
template <class Take>
u64 LineCursor::passLine(Take take) {
    u64 length = 0;
    for (;;) {
        const char* start = buffer_.get() + begin_;
        const void* lf = std::memchr(start, '\n', end_ - begin_);
        const std::size_t n = lf ? static_cast<const char*>(lf) - start + 1 : end_ - begin_;
        take(start, n);
        length += n;
        begin_ += n;
        lastHadLf_ = lf != nullptr;
        if (lf || !fill()) return length;
    }
}

// Keeps the unread bytes and reads more after them; false when nothing more came.
bool LineCursor::fill() {
    if (atEof_ || failed_) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        // Moves along with the bytes, so position() stays the same, but pointers into the buffer
        // no longer hold.
        base_ += begin_;
        end_ -= begin_;
        begin_ = 0;
    }
    // Asking for 0 bytes would return 0 and pass for the end of the file.
    if (end_ == kBufferSize) return true;
    const std::ptrdiff_t n = file_.readAt(base_ + end_, buffer_.get() + end_, kBufferSize - end_);
    // Stays set: seek() clears only atEof_.
    if (n < 0) failed_ = true;
    if (n == 0) atEof_ = true;
    if (n <= 0) return false;
    end_ += static_cast<std::size_t>(n);
    return true;
}

}  // namespace changer::diffing

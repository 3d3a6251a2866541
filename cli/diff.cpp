#include "diff.h"

#include "lines.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace changer {

namespace {

using u64 = std::uint64_t;

constexpr std::size_t kDefaultWindowLines = std::size_t{1} << 15;
constexpr std::size_t kDefaultHunkRuns = std::size_t{1} << 18;
std::size_t windowLines = kDefaultWindowLines;
std::size_t hunkRuns = kDefaultHunkRuns;

constexpr u64 kContext = 3;
// Equal lines after a change that let a window's edit script be trusted up to that change.
constexpr std::size_t kSyncRun = 8;
// GNU diff's lower bound on the search cost before it settles for a good split; lower than
// its 4096, as our windows bound the sizes anyway and changed-throughout files must stay fast.
constexpr int kMinTooExpensive = 256;
constexpr std::size_t kBufferSize = 64 * 1024;
// How far past a window a change longer than the window is followed to its end.
constexpr u64 kAnchorReach = u64{1} << 20;

// ---- Line hashes: 64 bits over the bytes and the length, fed in pieces for long lines ----

inline u64 mix(u64 a, u64 b) {
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<u64>(r) ^ static_cast<u64>(r >> 64);
}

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

u64 hashBytes(const char* p, std::size_t n) {
    Hasher h;
    h.update(p, n);
    return h.finish(n);
}

// ---- Files: positional reads; a missing old file reads as empty ----

class InputFile {
public:
    ~InputFile() {
        if (file_) std::fclose(file_);
    }
    bool open(const std::string& path, bool missingIsEmpty, std::string& error) {
        if (path.empty() && missingIsEmpty) return true;
#ifdef _WIN32
        const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
        std::wstring wide(n > 0 ? n : 1, L'\0');
        if (n > 0) MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), n);
        file_ = _wfopen(wide.c_str(), L"rb");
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
    // Up to `size` bytes from `offset`: how many (0 at the end), or -1 with errorText().
    std::ptrdiff_t readAt(u64 offset, char* buffer, std::size_t size) {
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
    const std::string& errorText() const { return error_; }

private:
    std::ptrdiff_t fail() {
        error_ = path_ + ": " + std::strerror(errno);
        std::clearerr(file_);
        position_ = ~u64{0};
        return -1;
    }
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

bool sameLine(Line& a, Line& b) {
    if (a.length != b.length) return false;
    if (a.bytes && b.bytes) return std::memcmp(a.bytes, b.bytes, a.length) == 0;
    return a.key() == b.key();
}

class LineCursor {
public:
    explicit LineCursor(InputFile& file) : file_(file), buffer_(new char[kBufferSize]) {}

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
    bool next(Line& line, bool wantHash) {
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

    // Writes the next line after `prefix`, as GNU diff does; returns its length (0 at the end).
    u64 print(char prefix, Output& out) {
        if (atEnd()) return 0;
        out.put(&prefix, 1);
        const u64 length = passLine([&](const char* p, std::size_t n) { out.put(p, n); });
        static constexpr char kNoNewline[] = "\n\\ No newline at end of file\n";
        if (lastHadLf_ || failed_) return length;
        out.put(kNoNewline, sizeof kNoNewline - 1);
        return length;
    }

private:
    // Hands the rest of the current line, LF included, to `take` piece by piece; its length.
    template <class Take>
    u64 passLine(Take take) {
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
    bool fill() {
        if (atEof_ || failed_) return false;
        if (begin_ > 0) {
            std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
            base_ += begin_;
            end_ -= begin_;
            begin_ = 0;
        }
        if (end_ == kBufferSize) return true;
        const std::ptrdiff_t n = file_.readAt(base_ + end_, buffer_.get() + end_, kBufferSize - end_);
        if (n < 0) failed_ = true;
        if (n == 0) atEof_ = true;
        if (n <= 0) return false;
        end_ += static_cast<std::size_t>(n);
        return true;
    }

    InputFile& file_;
    std::unique_ptr<char[]> buffer_;
    u64 base_ = 0;  // the file offset of buffer_[0]
    std::size_t begin_ = 0, end_ = 0;
    bool atEof_ = false, failed_ = false;
    bool lastHadLf_ = false;
};

// ---- Where the diff stands: the next line of each side ----

struct Position {
    u64 oldLine = 0, newLine = 0;
    u64 oldOffset = 0, newOffset = 0;
    // Windows to pass before the next search for an anchor (part of where the diff stands, so
    // that a second pass makes the same choices).
    unsigned anchorBackoff = 0, anchorMisses = 0;
};

enum class Op : std::uint32_t { Keep, Remove, Add };

std::string range(u64 start, u64 count) {
    // A hunk that holds no line of a side names the line before it.
    const u64 first = count == 0 ? start : start + 1;
    return count == 1 ? std::to_string(first) : std::to_string(first) + "," + std::to_string(count);
}

// Turns the stream of line operations into hunks. A hunk's operations are kept as runs until it
// ends, then printed from the files; a hunk with more runs than fit is only counted, and the
// caller runs the diff again from the window where it began, now printing it as it comes.
class HunkWriter {
public:
    HunkWriter(InputFile& oldFile, InputFile& newFile, Output& out, const std::string& headers)
        : oldPrint_(oldFile), newPrint_(newFile), out_(out), headers_(headers) {}

    void windowStarts(const Position& at) { window_ = at; }

    void op(Op kind, u64 oldOffset, u64 newOffset) {
        if (replayAt_) {  // skipping to where the hunk to print began
            if (!(kind != Op::Keep && s_.oldLine == replayAt_->oldLine && s_.newLine == replayAt_->newLine)) {
                advance(kind);
                return;
            }
            s_ = replayState_;
            replayAt_.reset();
            direct_ = true;
        }
        if (kind == Op::Keep) keep(oldOffset, newOffset);
        else change(kind, oldOffset, newOffset);
        advance(kind);
    }

    // Ends the last hunk at the end of both files.
    void finish() {
        if (s_.inHunk) close(std::min<u64>(s_.trailing, kContext));
    }

    bool replayWanted() const { return replayFrom_.has_value(); }
    // Where to run the diff again from, and from then on print the big hunk directly.
    Position startReplay() {
        const Position from = *replayFrom_;
        replayFrom_.reset();
        replayAt_ = replayOpen_;
        s_.oldLine = from.oldLine, s_.newLine = from.newLine;
        return from;
    }
    bool failed() const { return oldPrint_.failed() || newPrint_.failed(); }

private:
    struct State {
        u64 oldLine = 0, newLine = 0;  // lines passed on each side
        u64 keptRun = 0;               // equal lines since the last change
        u64 ringOld[kContext] = {}, ringNew[kContext] = {};  // offsets of the last equal lines
        bool inHunk = false;
        u64 trailing = 0;  // equal lines since the hunk's last change
        u64 oldStart = 0, newStart = 0, oldCount = 0, newCount = 0;
        u64 oldFrom = 0, newFrom = 0;  // offsets of the hunk's first lines
        u64 heldOld = 0, heldNew = 0;  // direct printing: the first unprinted equal line
        bool overflow = false;
    };

    void advance(Op kind) {
        if (kind != Op::Add) ++s_.oldLine;
        if (kind != Op::Remove) ++s_.newLine;
    }

    void keep(u64 oldOffset, u64 newOffset) {
        s_.ringOld[s_.oldLine % kContext] = oldOffset;
        s_.ringNew[s_.oldLine % kContext] = newOffset;
        ++s_.keptRun;
        if (!s_.inHunk) return;
        ++s_.trailing, ++s_.oldCount, ++s_.newCount;
        if (direct_) {
            if (s_.trailing <= kContext) printDirect(Op::Keep, oldOffset, newOffset);
            else if (s_.trailing == kContext + 1) s_.heldOld = oldOffset, s_.heldNew = newOffset;
        } else {
            addRun(Op::Keep);
        }
        if (s_.trailing == 2 * kContext + 1) close(kContext);
    }

    void change(Op kind, u64 oldOffset, u64 newOffset) {
        if (!s_.inHunk) open(oldOffset, newOffset);
        if (direct_ && s_.trailing > kContext) {
            oldPrint_.seek(s_.heldOld);
            for (u64 i = kContext; i < s_.trailing; ++i) oldPrint_.print(' ', out_);
        }
        s_.trailing = 0;
        s_.keptRun = 0;
        ++(kind == Op::Remove ? s_.oldCount : s_.newCount);
        if (direct_) printDirect(kind, oldOffset, newOffset);
        else addRun(kind);
    }

    void open(u64 oldOffset, u64 newOffset) {
        const u64 context = std::min(s_.keptRun, kContext);
        if (!direct_) {
            replayState_ = s_;
            replayOpen_ = Position{s_.oldLine, s_.newLine, oldOffset, newOffset};
            replayWindow_ = window_;
        }
        s_.inHunk = true;
        s_.overflow = false;
        runs_.clear();
        s_.oldStart = s_.oldLine - context, s_.newStart = s_.newLine - context;
        s_.oldCount = s_.newCount = context;
        s_.oldFrom = oldOffset, s_.newFrom = newOffset;
        if (context > 0) {
            const std::size_t first = (s_.oldLine - context) % kContext;
            s_.oldFrom = s_.ringOld[first], s_.newFrom = s_.ringNew[first];
            runs_.push_back(static_cast<std::uint32_t>(context << 2));
        }
        if (direct_) {
            printHeader(directCounts_);
            oldPrint_.seek(s_.oldFrom);
            for (u64 i = 0; i < context; ++i) oldPrint_.print(' ', out_);
        }
    }

    void addRun(Op kind) {
        if (s_.overflow) return;
        const std::uint32_t k = static_cast<std::uint32_t>(kind);
        if (!runs_.empty() && (runs_.back() & 3) == k && runs_.back() < (UINT32_MAX - 4)) {
            runs_.back() += 4;
        } else if (runs_.size() < hunkRuns) {
            runs_.push_back(4 | k);
        } else {
            s_.overflow = true;
        }
    }

    // Ends the hunk with `context` of its trailing equal lines.
    void close(u64 context) {
        const u64 dropped = s_.trailing - context;
        s_.oldCount -= dropped, s_.newCount -= dropped;
        s_.inHunk = false;
        s_.trailing = 0;
        const std::pair<u64, u64> counts{s_.oldCount, s_.newCount};
        if (direct_) {
            direct_ = false;
            return;
        }
        if (s_.overflow) {
            directCounts_ = counts;
            replayFrom_ = replayWindow_;
            return;
        }
        if (dropped > 0) runs_.back() -= static_cast<std::uint32_t>(dropped << 2);
        printHeader(counts);
        oldPrint_.seek(s_.oldFrom);
        u64 newAt = s_.newFrom;
        for (const std::uint32_t run : runs_) {
            const Op kind = static_cast<Op>(run & 3);
            for (std::uint32_t i = run >> 2; i > 0; --i) {
                if (kind == Op::Add) {
                    newPrint_.seek(newAt);
                    newAt += newPrint_.print('+', out_);
                } else {
                    const u64 length = oldPrint_.print(kind == Op::Keep ? ' ' : '-', out_);
                    if (kind == Op::Keep) newAt += length;
                }
            }
        }
    }

    void printHeader(std::pair<u64, u64> counts) {
        if (!headersDone_) out_.put(headers_);
        headersDone_ = true;
        out_.put("@@ -" + range(s_.oldStart, counts.first) + " +" + range(s_.newStart, counts.second) + " @@\n");
    }

    void printDirect(Op kind, u64 oldOffset, u64 newOffset) {
        LineCursor& from = kind == Op::Add ? newPrint_ : oldPrint_;
        from.seek(kind == Op::Add ? newOffset : oldOffset);
        from.print(kind == Op::Keep ? ' ' : kind == Op::Remove ? '-' : '+', out_);
    }

    LineCursor oldPrint_, newPrint_;
    Output& out_;
    std::string headers_;
    bool headersDone_ = false;
    State s_;
    std::vector<std::uint32_t> runs_;  // count << 2 | Op
    Position window_;                  // where the current window began
    // The hunk being counted: the writer's state before it and the window it began in.
    State replayState_;
    Position replayOpen_, replayWindow_;
    std::optional<Position> replayFrom_, replayAt_;
    bool direct_ = false;
    std::pair<u64, u64> directCounts_;
};

// ---- One window: the lines of both sides from a difference on, and their edit script ----

struct Side {
    std::vector<u64> offsets;           // each line's start, then the end of the last line
    std::vector<u64> hashes;
    std::vector<std::uint32_t> classes;  // equal lines share a class
    std::vector<char> changed;           // changed[i + 1] for line i; zeros at both ends
    std::vector<std::uint32_t> kept;     // lines that occur on the other side too
    std::vector<std::uint32_t> keptClass;
    bool reachesEnd = false;

    std::size_t size() const { return offsets.size() - 1; }
    char* flags() { return changed.data() + 1; }
};

class Window {
public:
    // Reads up to `windowLines` lines of each side from `at`; false on a read error.
    bool load(LineCursor& oldCursor, LineCursor& newCursor, const Position& at) {
        if (!loadSide(oldCursor, at.oldOffset, a_) || !loadSide(newCursor, at.newOffset, b_)) return false;
        std::size_t size = 16;
        while (size < 2 * (a_.size() + b_.size())) size *= 2;
        slots_.assign(size, 0);
        seen_.assign(size, 0);
        for (Side* side : {&a_, &b_}) {
            const unsigned char mark = side == &a_ ? 1 : 2;
            side->classes.resize(side->size());
            for (std::size_t i = 0; i < side->size(); ++i) {
                const std::uint32_t slot = classOf(side->hashes[i], size);
                seen_[slot] |= mark;
                side->classes[i] = slot;
            }
        }
        return true;
    }

    // Marks every changed line of both sides.
    void compare() {
        for (Side* side : {&a_, &b_}) {
            const unsigned char other = side == &a_ ? 2 : 1;
            side->changed.assign(side->size() + 2, 0);
            side->kept.clear();
            side->keptClass.clear();
            // A line that occurs nowhere on the other side is changed; leaving it out of the
            // search keeps files changed throughout cheap.
            for (std::size_t i = 0; i < side->size(); ++i) {
                if (seen_[side->classes[i]] & other) {
                    side->kept.push_back(static_cast<std::uint32_t>(i));
                    side->keptClass.push_back(side->classes[i]);
                } else {
                    side->flags()[i] = 1;
                }
            }
        }
        const std::size_t n = a_.kept.size(), m = b_.kept.size();
        fd_.assign(n + m + 3, 0);
        bd_.assign(n + m + 3, 0);
        tooExpensive_ = 1;
        for (std::size_t diagonals = n + m + 3; diagonals != 0; diagonals >>= 2) tooExpensive_ <<= 1;
        tooExpensive_ = std::max(kMinTooExpensive, tooExpensive_);
        compareSeq(0, static_cast<int>(n), 0, static_cast<int>(m), false);
        shiftBoundaries(a_, b_);
        shiftBoundaries(b_, a_);
    }

    const Side& oldSide() const { return a_; }
    const Side& newSide() const { return b_; }

private:
    bool loadSide(LineCursor& cursor, u64 offset, Side& side) {
        cursor.seek(offset);
        side.offsets.clear();
        side.hashes.clear();
        Line line;
        while (side.offsets.size() < windowLines && cursor.next(line, true)) {
            side.offsets.push_back(line.offset);
            side.hashes.push_back(line.hash);
        }
        if (cursor.failed()) return false;
        side.offsets.push_back(cursor.position());
        side.reachesEnd = cursor.atEnd();
        return !cursor.failed();
    }

    std::uint32_t classOf(u64 hash, std::size_t size) {
        if (hash == 0) hash = 1;  // 0 marks a free slot
        std::size_t slot = static_cast<std::size_t>(hash) & (size - 1);
        while (slots_[slot] != 0 && slots_[slot] != hash) slot = (slot + 1) & (size - 1);
        slots_[slot] = hash;
        return static_cast<std::uint32_t>(slot);
    }

    // Myers' middle snake of xv[xoff, xlim) and yv[yoff, ylim), GNU diff's diag(): the furthest
    // points of the forward and backward searches on each diagonal, until they overlap; past
    // tooExpensive_ steps, the point furthest along either search instead.
    struct Split {
        int x, y;
        bool loMinimal, hiMinimal;
    };
    Split middleSnake(int xoff, int xlim, int yoff, int ylim, bool findMinimal) {
        const std::uint32_t* xv = a_.keptClass.data();
        const std::uint32_t* yv = b_.keptClass.data();
        int* fd = fd_.data() + b_.kept.size() + 1;
        int* bd = bd_.data() + b_.kept.size() + 1;
        const int dmin = xoff - ylim, dmax = xlim - yoff;
        const int fmid = xoff - yoff, bmid = xlim - ylim;
        int fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
        const bool odd = (fmid - bmid) & 1;
        fd[fmid] = xoff;
        bd[bmid] = xlim;
        for (int c = 1;; ++c) {
            if (fmin > dmin) fd[--fmin - 1] = -1;
            else ++fmin;
            if (fmax < dmax) fd[++fmax + 1] = -1;
            else --fmax;
            for (int d = fmax; d >= fmin; d -= 2) {
                const int tlo = fd[d - 1], thi = fd[d + 1];
                int x = tlo >= thi ? tlo + 1 : thi, y = x - d;
                while (x < xlim && y < ylim && xv[x] == yv[y]) ++x, ++y;
                fd[d] = x;
                if (odd && bmin <= d && d <= bmax && bd[d] <= x) return {x, y, true, true};
            }
            if (bmin > dmin) bd[--bmin - 1] = INT_MAX;
            else ++bmin;
            if (bmax < dmax) bd[++bmax + 1] = INT_MAX;
            else --bmax;
            for (int d = bmax; d >= bmin; d -= 2) {
                const int tlo = bd[d - 1], thi = bd[d + 1];
                int x = tlo < thi ? tlo : thi - 1, y = x - d;
                while (xoff < x && yoff < y && xv[x - 1] == yv[y - 1]) --x, --y;
                bd[d] = x;
                if (!odd && fmin <= d && d <= fmax && x <= fd[d]) return {x, y, true, true};
            }
            if (findMinimal || c < tooExpensive_) continue;

            int fxyBest = -1, fxBest = 0;
            for (int d = fmax; d >= fmin; d -= 2) {
                int x = std::min(fd[d], xlim), y = x - d;
                if (ylim < y) x = ylim + d, y = ylim;
                if (fxyBest < x + y) fxyBest = x + y, fxBest = x;
            }
            int bxyBest = INT_MAX, bxBest = 0;
            for (int d = bmax; d >= bmin; d -= 2) {
                int x = std::max(xoff, bd[d]), y = x - d;
                if (y < yoff) x = yoff + d, y = yoff;
                if (x + y < bxyBest) bxyBest = x + y, bxBest = x;
            }
            if ((xlim + ylim) - bxyBest < fxyBest - (xoff + yoff))
                return {fxBest, fxyBest - fxBest, true, false};
            return {bxBest, bxyBest - bxBest, false, true};
        }
    }

    void compareSeq(int xoff, int xlim, int yoff, int ylim, bool findMinimal) {
        const std::uint32_t* xv = a_.keptClass.data();
        const std::uint32_t* yv = b_.keptClass.data();
        for (;;) {
            while (xoff < xlim && yoff < ylim && xv[xoff] == yv[yoff]) ++xoff, ++yoff;
            while (xoff < xlim && yoff < ylim && xv[xlim - 1] == yv[ylim - 1]) --xlim, --ylim;
            if (xoff == xlim) {
                while (yoff < ylim) b_.flags()[b_.kept[yoff++]] = 1;
                return;
            }
            if (yoff == ylim) {
                while (xoff < xlim) a_.flags()[a_.kept[xoff++]] = 1;
                return;
            }
            const Split split = middleSnake(xoff, xlim, yoff, ylim, findMinimal);
            compareSeq(xoff, split.x, yoff, split.y, split.loMinimal);
            xoff = split.x, yoff = split.y, findMinimal = split.hiMinimal;  // the second half, in place
        }
    }

    // GNU diff's shift_boundaries: slides each run of changes back to merge with the run before
    // it, then forward as far as it goes, and back again to line up with a run on the other side.
    static void shiftBoundaries(Side& side, Side& otherSide) {
        char* changed = side.flags();
        const char* other = otherSide.flags();
        const std::uint32_t* equivs = side.classes.data();
        const std::ptrdiff_t end = static_cast<std::ptrdiff_t>(side.size());
        std::ptrdiff_t i = 0, j = 0;
        for (;;) {
            while (i < end && !changed[i]) {
                while (other[j++]) {
                }
                ++i;
            }
            if (i == end) break;
            std::ptrdiff_t start = i, runLength, corresponding;
            while (changed[++i]) {
            }
            while (other[j]) ++j;
            do {
                runLength = i - start;
                while (start > 0 && equivs[start - 1] == equivs[i - 1]) {
                    changed[--start] = 1;
                    changed[--i] = 0;
                    while (changed[start - 1]) --start;
                    while (other[--j]) {
                    }
                }
                corresponding = other[j - 1] ? i : end;
                while (i != end && equivs[start] == equivs[i]) {
                    changed[start++] = 0;
                    changed[i++] = 1;
                    while (changed[i]) ++i;
                    while (other[++j]) corresponding = i;
                }
            } while (runLength != i - start);
            while (corresponding < i) {
                changed[--start] = 1;
                changed[--i] = 0;
                while (other[--j]) {
                }
            }
        }
    }

    Side a_, b_;
    std::vector<u64> slots_;
    std::vector<unsigned char> seen_;  // per class: 1 on the old side, 2 on the new
    std::vector<int> fd_, bd_;
    int tooExpensive_ = kMinTooExpensive;
};

// ---- The diff: equal lines streamed in lockstep, windows at the differences ----

class Differ {
public:
    Differ(InputFile& oldFile, InputFile& newFile, HunkWriter& writer)
        : oldCursor_(oldFile), newCursor_(newFile), writer_(writer) {}

    // Runs from `at` to the end of both files, or until the writer wants a replay. False on a
    // read error.
    bool run(Position at) {
        for (;;) {
            if (!lockstep(at)) return false;
            if (writer_.replayWanted()) return true;
            if (done_) return true;
            writer_.windowStarts(at);
            if (!window_.load(oldCursor_, newCursor_, at)) return false;
            window_.compare();
            at = commit(at);
            if (writer_.replayWanted()) return true;
        }
    }

private:
    // Passes equal lines from `at` on; leaves `at` at the first difference.
    bool lockstep(Position& at) {
        done_ = false;
        oldCursor_.seek(at.oldOffset);
        newCursor_.seek(at.newOffset);
        Line a, b;
        for (;;) {
            const bool hasOld = oldCursor_.next(a, false), hasNew = newCursor_.next(b, false);
            if (oldCursor_.failed() || newCursor_.failed()) return false;
            if (!hasOld && !hasNew) {
                done_ = true;
                return true;
            }
            if (!hasOld || !hasNew || !sameLine(a, b)) return true;
            writer_.op(Op::Keep, at.oldOffset, at.newOffset);
            ++at.oldLine, ++at.newLine;
            at.oldOffset += a.length, at.newOffset += b.length;
            if (writer_.replayWanted()) return true;
        }
    }

    // Hands the window's edit script to the writer up to where it can be trusted; returns where
    // the diff goes on.
    Position commit(Position at) {
        const Side& a = window_.oldSide();
        const Side& b = window_.newSide();
        const std::size_t n = a.size(), m = b.size();
        const char* changedA = a.changed.data() + 1;
        const char* changedB = b.changed.data() + 1;
        // The end of the last change followed by kSyncRun equal lines: the window's cut cannot
        // have misled the script before it.
        std::size_t endI = 0, endJ = 0;
        if (a.reachesEnd && b.reachesEnd) {
            endI = n, endJ = m;
        } else {
            std::size_t i = 0, j = 0;
            while (i < n || j < m) {
                if (i < n && changedA[i]) ++i;
                else if (j < m && changedB[j]) ++j;
                else {
                    std::size_t run = 0;
                    while (i + run < n && j + run < m && !changedA[i + run] && !changedB[j + run]) ++run;
                    if (run >= kSyncRun) endI = i, endJ = j;
                    i += run, j += run;
                    if (run == 0) break;  // cannot happen: the window's sides end together
                }
            }
            // Without one: past the end of a long insertion or deletion, or else half the window's
            // lines, so that dense changes still move on.
            if (endI + endJ == 0) {
                if (const std::optional<Position> past = jumpToAnchor(at)) return *past;
                i = 0, j = 0;
                while ((i + j) * 2 < n + m) {
                    if (i < n && changedA[i]) ++i;
                    else if (j < m && changedB[j]) ++j;
                    else if (i < n && j < m) ++i, ++j;
                    else break;
                }
                endI = i, endJ = j;
            }
        }
        std::size_t i = 0, j = 0;
        while (i < endI || j < endJ) {
            Op kind = Op::Keep;
            if (i < endI && changedA[i]) kind = Op::Remove;
            else if (j < endJ && changedB[j]) kind = Op::Add;
            else if (!sameBytes(a.offsets[i], b.offsets[j])) {
                // Equal hashes, different bytes: the pair is a change like any other.
                writer_.op(Op::Remove, a.offsets[i], b.offsets[j]);
                kind = Op::Add, ++i;
            }
            writer_.op(kind, a.offsets[i], b.offsets[j]);
            if (kind != Op::Add) ++i;
            if (kind != Op::Remove) ++j;
            if (writer_.replayWanted()) break;
        }
        at.oldLine += i, at.newLine += j;
        at.oldOffset = a.offsets[i], at.newOffset = b.offsets[j];
        return at;
    }

    // The window matched lines by their hashes; the bytes decide (for lines that fit the buffer).
    bool sameBytes(u64 oldOffset, u64 newOffset) {
        oldCursor_.seek(oldOffset);
        newCursor_.seek(newOffset);
        Line x, y;
        return oldCursor_.next(x, false) && newCursor_.next(y, false) && sameLine(x, y);
    }

    // Where the first lines of one side's window come back on the other side, past its window,
    // the lines before are a long insertion or deletion: hands them to the writer and returns
    // the position after them. Searches that find nothing are spaced out more and more, so that
    // files changed throughout are not searched at every window.
    std::optional<Position> jumpToAnchor(Position& at) {
        if (at.anchorBackoff > 0) {
            --at.anchorBackoff;
            return std::nullopt;
        }
        const Side& a = window_.oldSide();
        const Side& b = window_.newSide();
        std::optional<u64> added, removed;
        if (a.size() >= kSyncRun && !b.reachesEnd) added = findRun(newCursor_, b.offsets.back(), a.hashes.data());
        if (b.size() >= kSyncRun && !a.reachesEnd) removed = findRun(oldCursor_, a.offsets.back(), b.hashes.data());
        if (!added && !removed) {
            at.anchorMisses = std::min(at.anchorMisses + 1, 6u);
            at.anchorBackoff = (1u << at.anchorMisses) - 1;
            return std::nullopt;
        }
        at.anchorMisses = 0;
        const bool insertion = added && (!removed || *added <= *removed);
        const u64 count = insertion ? b.size() + *added : a.size() + *removed;
        LineCursor& cursor = insertion ? newCursor_ : oldCursor_;
        cursor.seek(insertion ? at.newOffset : at.oldOffset);
        Line line;
        for (u64 k = 0; k < count && cursor.next(line, false); ++k) {
            if (insertion) writer_.op(Op::Add, at.oldOffset, line.offset);
            else writer_.op(Op::Remove, line.offset, at.newOffset);
            if (writer_.replayWanted()) break;
        }
        (insertion ? at.newLine : at.oldLine) += count;
        (insertion ? at.newOffset : at.oldOffset) = cursor.position();
        return at;
    }

    // How many lines after `from` the kSyncRun lines `anchor` follow, within kAnchorReach lines.
    std::optional<u64> findRun(LineCursor& cursor, u64 from, const u64* anchor) {
        cursor.seek(from);
        Line line;
        std::size_t matched = 0;
        for (u64 k = 0; k < kAnchorReach && cursor.next(line, true); ++k) {
            if (line.hash == anchor[matched]) ++matched;
            else matched = line.hash == anchor[0] ? 1 : 0;
            if (matched == kSyncRun) return k + 1 - kSyncRun;
        }
        return std::nullopt;
    }

    LineCursor oldCursor_, newCursor_;
    HunkWriter& writer_;
    Window window_;
    bool done_ = false;
};

}  // namespace

bool writeUnifiedDiff(const std::string& oldPath, const std::string& newPath,
                      const std::string& oldLabel, const std::string& newLabel, std::FILE* out,
                      std::string& error) {
    InputFile oldFile, newFile;
    if (!oldFile.open(oldPath, true, error) || !newFile.open(newPath, false, error)) return false;
    Output output(out);
    HunkWriter writer(oldFile, newFile, output, "--- " + oldLabel + "\n+++ " + newLabel + "\n");
    Differ differ(oldFile, newFile, writer);
    Position at;
    for (;;) {
        if (!differ.run(at)) break;
        if (!writer.replayWanted()) writer.finish();
        if (!writer.replayWanted()) break;
        at = writer.startReplay();
    }
    const InputFile* failed = !oldFile.errorText().empty() ? &oldFile : !newFile.errorText().empty() ? &newFile : nullptr;
    if (failed) {
        error = "cannot read " + failed->errorText();
        return false;
    }
    if (!output.finish()) {
        error = "cannot write the diff: " + std::string(std::strerror(errno));
        return false;
    }
    return true;
}

void setDiffLimits(std::size_t lines, std::size_t runs) {
    windowLines = lines ? lines : kDefaultWindowLines;
    hunkRuns = runs ? runs : kDefaultHunkRuns;
}

std::vector<std::string> splitLines(std::string_view bytes) {
    StringSource source(bytes);
    LineReader reader(source);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.next(line)) lines.emplace_back(line);
    return lines;
}

}  // namespace changer

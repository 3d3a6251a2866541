// One window of the diff (see diff_window.h): loading both sides' lines into classes of equal
// hashes, then GNU diff's compareseq, diag and shift_boundaries over them.
#include "diff_window.h"

#include <algorithm>
#include <climits>

namespace changer::diffing {

// Finds the changed lines of a window in two steps: load() has to come first and fills both sides,
// then compare() sets a flag for each changed line. Lines are compared by class number, not by
// bytes. compareSeq() splits the lines that have a partner at the points middleSnake() returns and
// flags those left unmatched, going through `kept` back to line indexes. shiftBoundaries() last
// slides the flagged runs, which works only across lines of equal class.
std::size_t windowLines = kDefaultWindowLines;

bool Window::load(LineCursor& oldCursor, LineCursor& newCursor, const Position& at) {
    if (!loadSide(oldCursor, at.oldOffset, a_) || !loadSide(newCursor, at.newOffset, b_)) return false;
    // A power of two, so that a mask can pick the slot, and at least twice the number of lines, so
    // that probing always meets a free one: 100 and 120 lines get 512.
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

void Window::compare() {
    for (Side* side : {&a_, &b_}) {
        const unsigned char other = side == &a_ ? 2 : 1;
        // The two extra zeros are sentinels: shiftBoundaries() also reads the flag before the
        // first line and the one after the last.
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
    // Diagonals x - y run from -m - 1 to n + 1, counting a sentinel at each end: n = 4 and m = 3
    // give -4 to 5, ten entries.
    fd_.assign(n + m + 3, 0);
    bd_.assign(n + m + 3, 0);
    tooExpensive_ = 1;
    // Doubles once per base-4 digit, which comes near the square root: 1,000,000 diagonals have
    // ten such digits and give 1024.
    for (std::size_t diagonals = n + m + 3; diagonals != 0; diagonals >>= 2) tooExpensive_ <<= 1;
    tooExpensive_ = std::max(kMinTooExpensive, tooExpensive_);
    compareSeq(0, static_cast<int>(n), 0, static_cast<int>(m), false);
    shiftBoundaries(a_, b_);
    shiftBoundaries(b_, a_);
}

bool Window::loadSide(LineCursor& cursor, u64 offset, Side& side) {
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
    // atEnd() may have read from the file, so a failure can be new here.
    return !cursor.failed();
}

std::uint32_t Window::classOf(u64 hash, std::size_t size) {
    if (hash == 0) hash = 1;  // 0 marks a free slot
    // The slot found is the class number. With size 16, hashes 0x25 and 0x35 both start at slot 5,
    // and the later one moves on to 6 if that is free.
    std::size_t slot = static_cast<std::size_t>(hash) & (size - 1);
    while (slots_[slot] != 0 && slots_[slot] != hash) slot = (slot + 1) & (size - 1);
    slots_[slot] = hash;
    return static_cast<std::uint32_t>(slot);
}

// Searches from both ends at once: fd[d] is the largest x reached so far on diagonal d = x - y
// going forward, bd[d] the smallest going back. Both ranges must be non-empty with their equal
// ends stripped, as compareSeq() leaves them.
Window::Split Window::middleSnake(int xoff, int xlim, int yoff, int ylim, bool findMinimal) {
    const std::uint32_t* xv = a_.keptClass.data();
    const std::uint32_t* yv = b_.keptClass.data();
    int* fd = fd_.data() + b_.kept.size() + 1;
    int* bd = bd_.data() + b_.kept.size() + 1;
    const int dmin = xoff - ylim, dmax = xlim - yoff;
    const int fmid = xoff - yoff, bmid = xlim - ylim;
    int fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
    // The number of edits is odd just when the two lengths differ by an odd number. The paths then
    // meet in a forward step, otherwise in a backward one.
    const bool odd = (fmid - bmid) & 1;
    fd[fmid] = xoff;
    bd[bmid] = xlim;
    for (int c = 1;; ++c) {
        // Each round widens the range by one diagonal and puts a losing sentinel outside it. At
        // the border it narrows instead, so d still alternates between odd and even.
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
        // Takes the direction that got further. The half it walked is known to need about c edits,
        // so that one is searched in full, while the other may settle again.
        if ((xlim + ylim) - bxyBest < fxyBest - (xoff + yoff))
            return {fxBest, fxyBest - fxBest, true, false};
        return {bxBest, bxyBest - bxBest, false, true};
    }
}

void Window::compareSeq(int xoff, int xlim, int yoff, int ylim, bool findMinimal) {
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
        // middleSnake() has finished with fd_ and bd_ by now, so the recursion can reuse them.
        compareSeq(xoff, split.x, yoff, split.y, split.loMinimal);
        xoff = split.x, yoff = split.y, findMinimal = split.hiMinimal;  // the second half, in place
    }
}

// GNU diff's shift_boundaries: slides each run of changes back to merge with the run before
// it, then forward as far as it goes, and back again to line up with a run on the other side.
void Window::shiftBoundaries(Side& side, Side& otherSide) {
    char* changed = side.flags();
    const char* other = otherSide.flags();
    const std::uint32_t* equivs = side.classes.data();
    const std::ptrdiff_t end = static_cast<std::ptrdiff_t>(side.size());
    std::ptrdiff_t i = 0, j = 0;
    for (;;) {
        while (i < end && !changed[i]) {
            // Keeps j level with i: passes a run of changes on the other side and then the one
            // unchanged line that matches i.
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
            // If the line before the run equals its last line, the run can move up by one. In "x }
            // x }" with the last two flagged, the flags slide to the first two, and the forward
            // loop brings them back.
            while (start > 0 && equivs[start - 1] == equivs[i - 1]) {
                changed[--start] = 1;
                changed[--i] = 0;
                while (changed[start - 1]) --start;
                while (other[--j]) {
                }
            }
            // `end` stands for no run on the other side to line up with; the last loop then moves
            // nothing back.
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

}  // namespace changer::diffing

// The diff's hunks (see diff_hunks.h): HunkWriter keeping a hunk's operations as runs and its
// context in a ring of the last equal lines' offsets, printing a hunk once it ends (or, on the
// second pass for a hunk with too many runs, line by line), and the hunk headers' line ranges.
#include "diff_hunks.h"

#include <algorithm>

namespace changer::diffing {

// Each operation goes through op(), which hands it to keep() or change() and only then moves the
// line counters, so both see the position of the line itself. A change opens a hunk; enough equal
// lines, or finish(), close it. In a replay op() only counts lines up to the recorded opening,
// then restores the state saved there and prints directly. The caller has to run startReplay()
// before the next change arrives, because open() overwrites the saved opening.
std::size_t hunkRuns = kDefaultHunkRuns;

namespace {

// `start` counts from 0, the header from 1: start 4 with three lines gives "5,3", with one line
// "5" and with none "4,0".
std::string range(u64 start, u64 count) {
    // A hunk that holds no line of a side names the line before it.
    const u64 first = count == 0 ? start : start + 1;
    return count == 1 ? std::to_string(first) : std::to_string(first) + "," + std::to_string(count);
}

}  // namespace

void HunkWriter::op(Op kind, u64 oldOffset, u64 newOffset) {
    if (replayAt_) {  // skipping to where the hunk to print began
        if (!(kind != Op::Keep && s_.oldLine == replayAt_->oldLine && s_.newLine == replayAt_->newLine)) {
            advance(kind);
            return;
        }
        // Brings back the ring and the run of equal lines from before the hunk, so open() picks
        // the same context even where it lies before the window the replay began in.
        s_ = replayState_;
        replayAt_.reset();
        direct_ = true;
    }
    if (kind == Op::Keep) keep(oldOffset, newOffset);
    else change(kind, oldOffset, newOffset);
    advance(kind);
}

void HunkWriter::finish() {
    if (s_.inHunk) close(std::min<u64>(s_.trailing, kContext));
}

Position HunkWriter::startReplay() {
    const Position from = *replayFrom_;
    replayFrom_.reset();
    replayAt_ = replayOpen_;
    s_.oldLine = from.oldLine, s_.newLine = from.newLine;
    return from;
}

void HunkWriter::advance(Op kind) {
    if (kind != Op::Add) ++s_.oldLine;
    if (kind != Op::Remove) ++s_.newLine;
}

void HunkWriter::keep(u64 oldOffset, u64 newOffset) {
    // Equal lines in a row have consecutive old line numbers, so the last three fill different
    // slots. The new side uses the old number as its index too.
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
    // Six equal lines between two changes are just the context of both, so the hunk goes on. The
    // seventh ends it: three lines stay and four are dropped.
    if (s_.trailing == 2 * kContext + 1) close(kContext);
}

void HunkWriter::change(Op kind, u64 oldOffset, u64 newOffset) {
    if (!s_.inHunk) open(oldOffset, newOffset);
    // Equal lines after the third were held back in case the hunk ended; this change puts them
    // inside it.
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

void HunkWriter::open(u64 oldOffset, u64 newOffset) {
    const u64 context = std::min(s_.keptRun, kContext);
    if (!direct_) {
        // Saved while inHunk is still false, so the second pass opens this hunk again.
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

void HunkWriter::addRun(Op kind) {
    if (s_.overflow) return;
    const std::uint32_t k = static_cast<std::uint32_t>(kind);
    // Adding 4 raises the count above the two kind bits: three removals go 5, 9, 13, and 13 >> 2
    // is 3. A run whose count is nearly full is followed by a new one.
    if (!runs_.empty() && (runs_.back() & 3) == k && runs_.back() < (UINT32_MAX - 4)) {
        runs_.back() += 4;
    } else if (runs_.size() < hunkRuns) {
        runs_.push_back(4 | k);
    } else {
        s_.overflow = true;
    }
}

void HunkWriter::close(u64 context) {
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
    // The trailing equal lines are the last run: with seven of them and four dropped, 28 - 16
    // leaves 12, which is three lines.
    if (dropped > 0) runs_.back() -= static_cast<std::uint32_t>(dropped << 2);
    printHeader(counts);
    oldPrint_.seek(s_.oldFrom);
    u64 newAt = s_.newFrom;
    for (const std::uint32_t run : runs_) {
        const Op kind = static_cast<Op>(run & 3);
        for (std::uint32_t i = run >> 2; i > 0; --i) {
            if (kind == Op::Add) {
                // Kept and removed lines are adjacent on the old side, which needs no seek. On
                // this side the kept lines in between are skipped, using their lengths from the
                // old file.
                newPrint_.seek(newAt);
                newAt += newPrint_.print('+', out_);
            } else {
                const u64 length = oldPrint_.print(kind == Op::Keep ? ' ' : '-', out_);
                if (kind == Op::Keep) newAt += length;
            }
        }
    }
}

void HunkWriter::printHeader(std::pair<u64, u64> counts) {
    if (!headersDone_) out_.put(headers_);
    headersDone_ = true;
    out_.put("@@ -" + range(s_.oldStart, counts.first) + " +" + range(s_.newStart, counts.second) + " @@\n");
}

void HunkWriter::printDirect(Op kind, u64 oldOffset, u64 newOffset) {
    LineCursor& from = kind == Op::Add ? newPrint_ : oldPrint_;
    from.seek(kind == Op::Add ? newOffset : oldOffset);
    from.print(kind == Op::Keep ? ' ' : kind == Op::Remove ? '-' : '+', out_);
}

}  // namespace changer::diffing

// One window of the diff (internal to cli/diff.cpp and its parts): up to windowLines lines of
// each side from a difference on, indexed by offset and hash (no bytes), and their edit script
// by GNU diff's method: lines that occur nowhere in the other side's window are marked changed
// first, Myers' O(ND) search runs in its linear-space form (middle snake, divide and conquer)
// with GNU diff's cost cut-off, and the changes are then slid to where GNU diff prints them.
#pragma once

#include "diff_hunks.h"
#include "diff_lines.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace changer::diffing {

inline constexpr std::size_t kDefaultWindowLines = std::size_t{1} << 15;
extern std::size_t windowLines;  // setDiffLimits changes it for tests

// GNU diff's lower bound on the search cost before it settles for a good split; lower than
// its 4096, as our windows bound the sizes anyway and changed-throughout files must stay fast.
inline constexpr int kMinTooExpensive = 256;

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
    bool load(LineCursor& oldCursor, LineCursor& newCursor, const Position& at);

    // Marks every changed line of both sides.
    void compare();

    const Side& oldSide() const { return a_; }
    const Side& newSide() const { return b_; }

private:
    bool loadSide(LineCursor& cursor, u64 offset, Side& side);
    std::uint32_t classOf(u64 hash, std::size_t size);

    // Myers' middle snake of xv[xoff, xlim) and yv[yoff, ylim), GNU diff's diag(): the furthest
    // points of the forward and backward searches on each diagonal, until they overlap; past
    // tooExpensive_ steps, the point furthest along either search instead.
    struct Split {
        int x, y;
        bool loMinimal, hiMinimal;
    };
    Split middleSnake(int xoff, int xlim, int yoff, int ylim, bool findMinimal);
    void compareSeq(int xoff, int xlim, int yoff, int ylim, bool findMinimal);
    static void shiftBoundaries(Side& side, Side& otherSide);

    Side a_, b_;
    std::vector<u64> slots_;
    std::vector<unsigned char> seen_;  // per class: 1 on the old side, 2 on the new
    std::vector<int> fd_, bd_;
    int tooExpensive_ = kMinTooExpensive;
};

}  // namespace changer::diffing

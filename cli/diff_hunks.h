// The diff's hunks (internal to cli/diff.cpp and its parts): Position, where the diff stands on
// each side, the line operations (keep, remove, add), and HunkWriter, which turns the stream of
// operations into GNU diff's unified hunks with 3 lines of context. A hunk is kept as runs of
// operations until it ends and then printed by re-reading its lines from the files; one with
// more runs than hunkRuns is only counted, and the diff is run again from the window where it
// began to print it as it comes.
#pragma once

#include "diff_lines.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace changer::diffing {

inline constexpr u64 kContext = 3;
inline constexpr std::size_t kDefaultHunkRuns = std::size_t{1} << 18;
extern std::size_t hunkRuns;  // setDiffLimits changes it for tests

// ---- Where the diff stands: the next line of each side ----

struct Position {
    u64 oldLine = 0, newLine = 0;
    u64 oldOffset = 0, newOffset = 0;
    // Windows to pass before the next search for an anchor (part of where the diff stands, so
    // that a second pass makes the same choices).
    unsigned anchorBackoff = 0, anchorMisses = 0;
};

enum class Op : std::uint32_t { Keep, Remove, Add };

// Turns the stream of line operations into hunks. A hunk's operations are kept as runs until it
// ends, then printed from the files; a hunk with more runs than fit is only counted, and the
// caller runs the diff again from the window where it began, now printing it as it comes.
class HunkWriter {
public:
    HunkWriter(InputFile& oldFile, InputFile& newFile, Output& out, const std::string& headers)
        : oldPrint_(oldFile), newPrint_(newFile), out_(out), headers_(headers) {}

    void windowStarts(const Position& at) { window_ = at; }

    void op(Op kind, u64 oldOffset, u64 newOffset);

    // Ends the last hunk at the end of both files.
    void finish();

    bool replayWanted() const { return replayFrom_.has_value(); }
    // Where to run the diff again from, and from then on print the big hunk directly.
    Position startReplay();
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

    void advance(Op kind);
    void keep(u64 oldOffset, u64 newOffset);
    void change(Op kind, u64 oldOffset, u64 newOffset);
    void open(u64 oldOffset, u64 newOffset);
    void addRun(Op kind);
    // Ends the hunk with `context` of its trailing equal lines.
    void close(u64 context);
    void printHeader(std::pair<u64, u64> counts);
    void printDirect(Op kind, u64 oldOffset, u64 newOffset);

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

}  // namespace changer::diffing

// Unified diffs of settings files, for showing what an install would change.
//
// writeUnifiedDiff streams both files and holds neither: runs of equal lines are compared as
// they are read and only the last three are remembered (for context). At a difference it
// indexes a bounded window of lines from each side (offset and hash; no bytes) and runs Myers'
// O(ND) algorithm in its linear-space form (middle snake, divide and conquer) with GNU diff's
// two cost controls: lines that occur nowhere in the other side's window are marked changed
// before the search, and a search that gets too expensive settles for a good split instead of
// the best one, so files changed throughout stay near-linear. Changes are then slid to the
// places GNU diff prints them. The window's edit script is kept up to its last change that is
// followed by a run of equal lines, and streaming resumes there. Lines are printed by re-reading
// them from their offsets, so a line of any length is never held whole. A change longer than the
// window still gives a correct diff, only not the smallest one.
// Debian packages no diff library for this (libxdiff is not packaged; libgit2's xdiff and
// GNU diff want both files in memory), hence our own.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace changer {

// Writes to `out` a unified diff (3 lines of context, "--- oldLabel" / "+++ newLabel" headers,
// GNU diff's hunk format) that turns the file at host path `oldPath` into the file at `newPath`;
// writes nothing when their bytes are equal. A line is its bytes up to and including its LF, as
// GNU diff and patch take them; a last line without LF is marked "\ No newline at end of file".
// `oldPath` empty or a missing file = diff against an empty file (the label then is typically
// "/dev/null"). Returns false (with a reason in `error`) if a file cannot be read or `out` fails.
bool writeUnifiedDiff(const std::string& oldPath, const std::string& newPath,
                      const std::string& oldLabel, const std::string& newLabel, std::FILE* out,
                      std::string& error);

// For tests: how many lines of each side one window indexes, and how many runs of one kind of
// line a hunk keeps in memory before it is printed by a second pass instead; 0 restores the
// default. Small values make every path through the windows run on small files.
void setDiffLimits(std::size_t windowLines, std::size_t hunkRuns);

// The lines of `bytes` by the settings files' line model.
std::vector<std::string> splitLines(std::string_view bytes);

}  // namespace changer

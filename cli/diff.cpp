// The streaming diff itself (see diff.h) and its public functions: Differ passes runs of equal
// lines in lockstep and, at a difference, has a Window (diff_window) find the edit script, hands
// the part of it that can be trusted to the HunkWriter (diff_hunks) and resumes streaming there;
// lines are read and printed through the cursors of diff_lines.
#include "diff.h"

#include "diff_hunks.h"
#include "diff_lines.h"
#include "diff_window.h"
#include "lines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace changer {

namespace diffing {

namespace {

// Equal lines after a change that let a window's edit script be trusted up to that change.
constexpr std::size_t kSyncRun = 8;
// How far past a window a change longer than the window is followed to its end.
constexpr u64 kAnchorReach = u64{1} << 20;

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

}  // namespace diffing

bool writeUnifiedDiff(const std::string& oldPath, const std::string& newPath,
                      const std::string& oldLabel, const std::string& newLabel, std::FILE* out,
                      std::string& error) {
    using namespace diffing;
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
    diffing::windowLines = lines ? lines : diffing::kDefaultWindowLines;
    diffing::hunkRuns = runs ? runs : diffing::kDefaultHunkRuns;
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

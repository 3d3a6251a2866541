// Which option each block of a tool's spliced settings file holds now: the one answer for the
// install's note, `changer status`, `changer check` and a window's preselection. A block that
// holds none is compared with the nearest option, so that a line added or removed by hand is
// named with the line where it happened and what an install would then leave behind.
#pragma once

#include "files.h"
#include "lines.h"
#include "splice.h"
#include "tooltable.h"

#include <cstddef>
#include <string>
#include <vector>

namespace changer {

// How a block differs from its nearest option's block.
struct HandEdit {
    enum Kind {
        None,         // no option to compare with (the file ends inside the block, no snippet usable)
        LineAdded,    // one line more, at `line`: an install leaves the block's last line behind it
        LineRemoved,  // one line less, before `line`: an install takes the line after the block
        LinesChanged, // as many lines, `changed` of them other, the first at `line`
        LastLineDiffers,  // only the last line: changed, or one removed and the line after the
                          // block moved up into it, which an install would then take
    } kind = None;
    std::size_t option = 0;   // the nearest option, from 0
    std::size_t line = 0;     // the settings file's line, from 1
    std::size_t changed = 0;  // LinesChanged: how many lines differ
};

struct BlockHolding {
    std::size_t line = 0;             // the block's marker line, from 1; 0: no line is its marker
    std::vector<std::size_t> options; // every option (from 0) whose snippet's block it equals
    HandEdit edit;                    // when it equals none
};

// A snippet that could not be compared: not opened, or its read stopped early.
struct SnippetTrouble {
    const char* file;  // as the tables write it
    IoFailure open;    // Fault::NotFound etc. when it did not open
    ReadFailure read;
};

struct BlockMatches {
    std::vector<BlockHolding> blocks;  // one per row of the tool's block table
    ReadFailure settingsFailure;       // the settings file could not be read as far as needed
    std::vector<SnippetTrouble> snippets;
};

// Reads `settings` (the tool's spliced file) up to where its last block ends, comparing the
// block that starts at the first line that is each row's marker with the block each option's
// snippet fills: its marker line and the lines after it, compared by a 64-bit digest of each
// line. A snippet without its marker, or that ends inside its block, fills nothing it can equal.
BlockMatches matchBlocks(const Tool& tool, ByteSource& settings);

// Whether the splice pass that gave `outcome` (over `tool`'s settings file) found, at every row,
// the block matchBlocks compares, and that block equal to one of its options' blocks: then no
// block of the file holds no option, and the file need not be read again to tell. False
// wherever the pass alone cannot tell (a marker line it did not take as a block, two rows with
// one marker, a block cut short, a snippet that would not open): matchBlocks then reads it.
// `likely`: for each group, the option to compare first (the one the last install chose, most
// often what the block holds), or any number past its options.
bool everyBlockHeldAnOption(const Tool& tool, const SpliceOutcome& outcome, const std::vector<std::size_t>& likely);

// How `holding`, row `row`'s block in `tool`'s settings file, differs from the nearest option
// at its HandEdit::line, and what an install would do then, e.g. "a line was added here to the
// block of option ON: an install replaces 10 lines from line 120 and leaves line 130 behind the
// block". Empty for HandEdit::None.
std::string handEditText(const Tool& tool, std::size_t row, const BlockHolding& holding);

// Whether an install would leave a line of the block behind it or take a line after it.
inline bool shiftsLines(const HandEdit& edit) { return edit.kind == HandEdit::LineAdded || edit.kind == HandEdit::LineRemoved; }

// Whether the edit may be a line added or removed by hand: worth saying wherever a block is.
inline bool mayShiftLines(const HandEdit& edit) { return shiftsLines(edit) || edit.kind == HandEdit::LastLineDiffers; }

}  // namespace changer

// Splicing a line-oriented settings file: blocks of fixed length that start at a marker line are
// replaced by the blocks that start at the same marker in snippet files.
#pragma once

#include "lines.h"
#include "report.h"

#include <string>
#include <string_view>
#include <vector>

namespace changer {

// A row of the block table during a pass.
struct BlockRow {
    std::string_view marker;
    std::size_t length = 0;  // N: lines in the block, marker line included
    LineReader* snippet = nullptr;
    std::string held;         // the snippet line written next
    bool heldIsLine = false;  // false when `held` comes from reading past the snippet's end
    bool ranPastEnd = false;  // the pass wrote a line from past the snippet's end
};

// Reads the snippet up to its marker line and holds that line.
void seekMarker(BlockRow& row);

// Copies every line, each followed by CR LF.
void copyLines(LineReader& source, LineWriter& destination);

// Rewrites `backup` into `output`, replacing each block that starts at a row's marker by the
// next `length` lines of that row's snippet. `rows` is in check order.
void splicePass(LineReader& backup, LineWriter& output, std::vector<BlockRow>& rows);

}  // namespace changer

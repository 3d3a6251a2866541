// Splicing a line-oriented settings file: blocks of fixed length that start at a marker line are
// replaced by the blocks that start at the same marker in snippet files.
#pragma once

#include "lines.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace changer {

// A row of the block table, in check order, with the snippet of the current choice.
struct SpliceRow {
    std::string_view marker;
    std::size_t length = 0;  // N: lines in the block, marker line included
    ByteSource* snippet = nullptr;
};

// A marker line of the backup that the pass did not replace as its row's block.
struct MarkerSighting {
    std::size_t row;       // whose marker it is
    std::uint64_t offset;  // where the line starts in the backup
    std::size_t otherRow;  // the row whose block it directly follows, or lies inside
};

struct RowOutcome {
    bool snippetHasMarker = false;
    std::size_t blocks = 0;        // blocks of the backup this row replaced
    std::uint64_t firstBlock = 0;  // where the first of them starts in the backup
    bool ranPastEnd = false;       // a line written from past the snippet's end
    ReadFailure snippetFailure;    // the whole snippet is read, so data after a 0x1A shows
};

// What a pass did, for a caller to decide whether its output is what was asked for.
struct SpliceOutcome {
    std::vector<RowOutcome> rows;
    std::vector<MarkerSighting> passedOver;  // written as plain lines by the check order
    std::vector<MarkerSighting> inside;      // overwritten as part of another row's block
    bool blockRanPastBackup = false;         // the backup ended inside a block
    ReadFailure backupFailure;
    bool written = true;  // every output byte reached the sink
};

struct SpliceBuffers {
    std::size_t backup = kDefaultLineBuffer, snippet = 64 * 1024, output = kDefaultLineBuffer;
};

// Rewrites `backup` into `output`, replacing each block that starts at a row's marker by the
// next `length` lines of that row's snippet, from its marker line on. `rows` is in check order.
// The output is flushed to the sink.
SpliceOutcome splice(ByteSource& backup, ByteSink& output, const std::vector<SpliceRow>& rows,
                     const SpliceBuffers& buffers = {});

struct CopyOutcome {
    ReadFailure failure;
    bool written = true;
};

// Copies every line, each followed by CR LF, and flushes the output.
CopyOutcome copyLines(ByteSource& source, ByteSink& destination, std::size_t readBuffer = kDefaultLineBuffer,
                      std::size_t writeBuffer = kDefaultLineBuffer);

}  // namespace changer

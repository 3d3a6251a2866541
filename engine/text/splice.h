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

// A block's lines told by one 64-bit digest (FNV-1a of each line's bytes and its end): the same
// lines give the same digest whatever ends them, so that a block the pass replaced can be told
// from its options' blocks without reading the file again.
class BlockDigest {
public:
    void add(std::string_view piece) {
        for (const char c : piece) hash_ = (hash_ ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    void endLine() { add("\n"); }  // no line holds an LF
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 14695981039346656037ull;
};

struct RowOutcome {
    bool snippetHasMarker = false;
    std::size_t blocks = 0;        // blocks of the backup this row replaced
    std::uint64_t firstBlock = 0;  // where the first of them starts in the backup
    std::uint64_t replaced = 0;    // the digest of that block, as the backup held it
    std::uint64_t wrote = 0;       // the digest of the block written there, from the snippet's marker
    bool wroteFromSnippet = false; // every line of that block came from the snippet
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

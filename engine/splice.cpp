#include "splice.h"

namespace changer {

namespace {

// A read past the snippet's end still yields a line: empty when the snippet is empty or ends
// with a line end, else its last line again; later reads repeat that value.
void readHeld(BlockRow& row) {
    std::string_view line;
    if (row.snippet->next(line)) {
        row.held.assign(line);
        row.heldIsLine = true;
        return;
    }
    if (row.snippet->lastLineHadEnd()) row.held.clear();
    row.heldIsLine = false;
}

void writeBlock(BlockRow& row, LineWriter& output) {
    for (std::size_t i = 0; i < row.length; ++i) {
        if (!row.heldIsLine) row.ranPastEnd = true;
        output.line(row.held);
        readHeld(row);
    }
}

// Skips `count` lines; false when the input ends first.
bool skipLines(LineReader& input, std::size_t count) {
    std::string_view line;
    for (std::size_t i = 0; i < count; ++i)
        if (!input.next(line)) return false;
    return true;
}

}  // namespace

void seekMarker(BlockRow& row) {
    do {
        readHeld(row);
    } while (row.heldIsLine && row.held != row.marker);
}

void copyLines(LineReader& source, LineWriter& destination) {
    std::string_view line;
    while (source.next(line)) destination.line(line);
}

void splicePass(LineReader& backup, LineWriter& output, std::vector<BlockRow>& rows) {
    std::string_view line;
    while (backup.next(line)) {
        std::size_t start = 0;
        for (;;) {
            std::size_t r = start;
            while (r < rows.size() && line != rows[r].marker) ++r;
            if (r == rows.size()) {
                output.line(line);
                break;
            }
            BlockRow& row = rows[r];
            writeBlock(row, output);
            if (row.length > 0 && !skipLines(backup, row.length - 1)) return;
            // After the last row's block the next line is compared with every marker afresh;
            // otherwise only with the markers that follow the row in check order.
            if (r + 1 == rows.size()) break;
            if (!backup.next(line)) return;
            start = r + 1;
        }
    }
}

}  // namespace changer

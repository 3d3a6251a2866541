#include "splice.h"

#include <cstring>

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

// The bytes a marker line can start with.
class MarkerStarts {
public:
    explicit MarkerStarts(const std::vector<BlockRow>& rows) {
        for (const BlockRow& row : rows) {
            if (row.marker.empty()) {
                any_ = true;  // an empty line is a marker: every line must be looked at
                continue;
            }
            const auto c = static_cast<unsigned char>(row.marker[0]);
            if (!starts_[c]) ++count_, only_ = static_cast<char>(c);
            starts_[c] = true;
        }
    }

    // How many bytes of whole `lines` (they start at a line start) hold no possible marker line.
    std::size_t plainPrefix(std::string_view lines) const {
        if (any_ || lines.empty()) return 0;
        const char* begin = lines.data();
        const char* end = begin + lines.size();
        if (starts_[static_cast<unsigned char>(*begin)]) return 0;
        if (count_ == 1) {
            // Look only at the bytes that could start a marker: are they at a line start?
            for (const char* p = begin + 1; p < end;) {
                p = static_cast<const char*>(std::memchr(p, only_, static_cast<std::size_t>(end - p)));
                if (!p) break;
                if (p[-1] == '\n') return static_cast<std::size_t>(p - begin);
                ++p;
            }
            return lines.size();
        }
        for (const char* p = begin;;) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            p = lf + 1;
            if (p == end || starts_[static_cast<unsigned char>(*p)]) return static_cast<std::size_t>(p - begin);
        }
    }

private:
    bool starts_[256] = {};
    int count_ = 0;
    char only_ = 0;
    bool any_ = false;
};

}  // namespace

void seekMarker(BlockRow& row) {
    do {
        readHeld(row);
    } while (row.heldIsLine && row.held != row.marker);
}

void copyLines(LineReader& source, LineWriter& destination) {
    std::string_view line;
    for (;;) {
        const std::string_view run = source.bufferedLines();
        if (!run.empty()) {
            destination.lines(run);
            source.consume(run.size());
        } else if (source.next(line)) {
            destination.line(line);
        } else {
            return;
        }
    }
}

void splicePass(LineReader& backup, LineWriter& output, std::vector<BlockRow>& rows) {
    const MarkerStarts markerStarts(rows);
    std::string_view line;
    for (;;) {
        // Lines that cannot be markers pass in bulk; the rest go one by one.
        const std::string_view run = backup.bufferedLines();
        const std::size_t plain = markerStarts.plainPrefix(run);
        if (plain > 0) {
            output.lines(run.substr(0, plain));
            backup.consume(plain);
            continue;
        }
        if (!backup.next(line)) return;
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

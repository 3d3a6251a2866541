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

// The first i >= 1 below n where an LF lacks its CR or a line starts with `c`; n if none.
std::size_t bareLfOrLineStart(const char* p, std::size_t n, char c) {
    constexpr std::size_t kBlock = 64;  // fixed blocks without an early exit vectorise
    std::size_t i = 1;
    for (; i + kBlock <= n; i += kBlock) {
        unsigned char hit = 0;
        for (std::size_t j = i; j < i + kBlock; ++j)
            hit |= ((p[j] == '\n') & (p[j - 1] != '\r')) | ((p[j - 1] == '\n') & (p[j] == c));
        if (hit) break;
    }
    for (; i < n; ++i)
        if ((p[i] == '\n' && p[i - 1] != '\r') || (p[i - 1] == '\n' && p[i] == c)) return i;
    return n;
}

// Passes the lines that cannot be markers through in bulk.
class PlainLines {
public:
    explicit PlainLines(const std::vector<BlockRow>& rows) {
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

    // Writes the leading whole lines of `reader`'s buffer that cannot be markers; false when
    // there were none.
    bool pass(LineReader& reader, LineWriter& output) const {
        const std::string_view lines = reader.bufferedLines();
        if (any_ || lines.empty() || starts_[static_cast<unsigned char>(lines[0])]) return false;
        const char* p = lines.data();
        const std::size_t n = lines.size();
        std::size_t plain = n;
        if (count_ == 1 && p[0] != '\n') {
            plain = bareLfOrLineStart(p, n, only_);
            if (plain == n || p[plain] != '\n') {
                output.crlfLines(lines.substr(0, plain));  // all of it CR LF already, found in one scan
                reader.consume(plain);
                return true;
            }
        }
        if (count_ == 1) {
            plain = findPair(p, n, '\n', only_, true);
            output.lines(lines.substr(0, plain));
        } else {
            plain = 0;
            while (plain < n) {
                plain = static_cast<std::size_t>(static_cast<const char*>(std::memchr(p + plain, '\n', n - plain)) - p) + 1;
                if (plain < n && starts_[static_cast<unsigned char>(p[plain])]) break;
            }
            output.lines(lines.substr(0, plain));
        }
        reader.consume(plain);
        return true;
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
    const PlainLines plainLines(rows);
    std::string_view line;
    for (;;) {
        // Lines that cannot be markers pass in bulk; the rest go one by one.
        if (plainLines.pass(backup, output)) continue;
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

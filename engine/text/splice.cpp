#include "splice.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace changer {

namespace {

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
    explicit PlainLines(const std::vector<SpliceRow>& rows) {
        for (const SpliceRow& row : rows) {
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

constexpr std::size_t kHeldLimit = 64 * 1024;

// A row during the pass: its snippet's reader and the line it writes next.
struct Row {
    Row(const SpliceRow& spec, std::size_t buffer) : marker(spec.marker), length(spec.length), snippet(*spec.snippet, buffer) {}
    std::string_view marker;
    std::size_t length;
    LineReader snippet;
    std::string held;          // the snippet line written next (its first piece when partial)
    bool heldIsLine = false;   // false when `held` comes from reading past the snippet's end
    bool heldPartial = false;  // the rest of the held line is still in the reader
    RowOutcome outcome;

    // A read past the snippet's end still yields a line: empty when the snippet is empty or
    // ends with a line end, else its last line again; later reads repeat that value. A line up
    // to kHeldLimit is held whole; a longer one streams from the reader and, should it be
    // repeated, repeats as its first kHeldLimit bytes (a caller refuses any output that ran
    // past a snippet's end anyway).
    void readHeld() {
        std::string_view line;
        heldPartial = false;
        if (snippet.next(line)) {
            held.assign(line);
            while (snippet.partial() && held.size() < kHeldLimit) held.append(snippet.more());
            heldIsLine = true;
            heldPartial = snippet.partial();
            return;
        }
        if (snippet.lastLineHadEnd()) held.clear();
        heldIsLine = false;
    }

    // Reads the snippet up to its marker line and holds that line.
    void seekMarker() {
        do {
            readHeld();
        } while (heldIsLine && (heldPartial || held != marker));
        outcome.snippetHasMarker = heldIsLine;
    }

    // `digest`: the lines written, for the row's first block.
    void writeBlock(LineWriter& output, BlockDigest* digest) {
        bool fromSnippet = true;
        for (std::size_t i = 0; i < length; ++i) {
            if (!heldIsLine) outcome.ranPastEnd = true, fromSnippet = false;
            output.piece(held);
            if (digest) digest->add(held);
            while (heldPartial && snippet.partial()) {
                const std::string_view rest = snippet.more();
                output.piece(rest);
                if (digest) digest->add(rest);
            }
            output.endLine();
            if (digest) digest->endLine();
            readHeld();
        }
        if (digest) outcome.wrote = digest->value(), outcome.wroteFromSnippet = fromSnippet;
    }
};

class Pass {
public:
    Pass(const std::vector<SpliceRow>& specs, ByteSource& backup, ByteSink& sink, const SpliceBuffers& buffers)
        : plainLines_(specs), backup_(backup, std::max(buffers.backup, longestMarker(specs) + 2)),
          output_(sink, buffers.output) {
        rows_.reserve(specs.size());
        for (const SpliceRow& spec : specs) rows_.emplace_back(spec, std::max(buffers.snippet, spec.marker.size() + 2));
    }

    SpliceOutcome run() {
        for (Row& row : rows_) row.seekMarker();
        lines();
        SpliceOutcome outcome;
        outcome.passedOver = std::move(passedOver_);
        outcome.inside = std::move(inside_);
        outcome.blockRanPastBackup = blockRanPastBackup_;
        // Read each snippet to its end: data after a 0x1A anywhere in it is a failure too.
        std::string_view line;
        for (Row& row : rows_) {
            while (row.snippet.next(line)) {}
            row.outcome.snippetFailure = row.snippet.failure();
            outcome.rows.push_back(std::move(row.outcome));
        }
        outcome.backupFailure = backup_.failure();
        outcome.written = output_.flush();
        return outcome;
    }

private:
    static std::size_t longestMarker(const std::vector<SpliceRow>& specs) {
        std::size_t longest = 0;
        for (const SpliceRow& spec : specs) longest = std::max(longest, spec.marker.size());
        return longest;
    }

    // The first row from `start` on whose marker the current line is; rows_.size() if none.
    std::size_t match(std::string_view line, std::size_t start) const {
        if (backup_.partial()) return rows_.size();  // longer than any marker
        std::size_t r = start;
        while (r < rows_.size() && line != rows_[r].marker) ++r;
        return r;
    }

    void writeLine(std::string_view line) {
        output_.piece(line);
        while (backup_.partial()) output_.piece(backup_.more());
        output_.endLine();
    }

    // Skips the rest of row r's block; false when the backup ends first. `digest`: its lines, for
    // the row's first block.
    bool skipBlock(std::size_t r, BlockDigest* digest) {
        std::string_view line;
        for (std::size_t i = 1; i < rows_[r].length; ++i) {
            if (!backup_.next(line)) {
                blockRanPastBackup_ = true;
                return false;
            }
            const std::size_t other = match(line, 0);  // before the rest of a long line moves it
            if (digest) digest->add(line);
            while (backup_.partial()) {
                const std::string_view rest = backup_.more();
                if (digest) digest->add(rest);
            }
            if (digest) digest->endLine();
            if (other != rows_.size()) inside_.push_back({other, backup_.lineOffset(), r});
        }
        if (digest) rows_[r].outcome.replaced = digest->value();
        return true;
    }

    void lines() {
        std::string_view line;
        for (;;) {
            // Lines that cannot be markers pass in bulk; the rest go one by one.
            if (plainLines_.pass(backup_, output_)) continue;
            if (!backup_.next(line)) return;
            std::size_t start = 0;
            for (;;) {
                const std::size_t r = match(line, start);
                if (r == rows_.size()) {
                    // The check order passes over a marker of an earlier row here.
                    const std::size_t earlier = start > 0 ? match(line, 0) : rows_.size();
                    if (earlier < start) passedOver_.push_back({earlier, backup_.lineOffset(), start - 1});
                    writeLine(line);
                    break;
                }
                Row& row = rows_[r];
                const bool first = row.outcome.blocks++ == 0;
                if (first) row.outcome.firstBlock = backup_.lineOffset();
                // The digests of the first block: the marker line, which both sides start with, first.
                BlockDigest replaced, wrote;
                if (first && row.length > 0) replaced.add(line), replaced.endLine();
                row.writeBlock(output_, first ? &wrote : nullptr);
                if (row.length > 0 && !skipBlock(r, first ? &replaced : nullptr)) return;
                // After the last row's block the next line is compared with every marker afresh;
                // otherwise only with the markers that follow the row in check order.
                if (r + 1 == rows_.size()) break;
                if (!backup_.next(line)) return;
                start = r + 1;
            }
        }
    }

    const PlainLines plainLines_;
    LineReader backup_;
    LineWriter output_;
    std::vector<Row> rows_;
    std::vector<MarkerSighting> passedOver_, inside_;
    bool blockRanPastBackup_ = false;
};

}  // namespace

SpliceOutcome splice(ByteSource& backup, ByteSink& output, const std::vector<SpliceRow>& rows,
                     const SpliceBuffers& buffers) {
    return Pass(rows, backup, output, buffers).run();
}

CopyOutcome copyLines(ByteSource& source, ByteSink& destination, std::size_t readBuffer, std::size_t writeBuffer) {
    LineReader reader(source, readBuffer);
    LineWriter writer(destination, writeBuffer);
    std::string_view line;
    for (;;) {
        const std::string_view run = reader.bufferedLines();
        if (!run.empty()) {
            writer.lines(run);
            reader.consume(run.size());
        } else if (reader.next(line)) {
            writer.piece(line);
            while (reader.partial()) writer.piece(reader.more());
            writer.endLine();
        } else {
            break;
        }
    }
    CopyOutcome outcome;
    outcome.failure = reader.failure();
    outcome.written = writer.flush();
    return outcome;
}

}  // namespace changer

// Fuzzes the splice pass and the line model. The input bytes become a settings file (the
// backup), a block table of 1 to 4 rows, a snippet per row and the buffer sizes of every reader
// and writer; small sizes make refills land anywhere in a line. Each run checks what holds for
// any input, and on a failure prints the case and traps:
//  1. Every output line ends with CR LF: the output is empty or ends with CR LF, every LF has a
//     CR before it, and reading the output back and writing it again gives the same bytes.
//  2. The pass writes what a plain model over vectors of lines writes: lines outside replaced
//     blocks unchanged, blocks from their snippets, and past a snippet's end an empty line, or
//     its last line again when that had no line end; it flags the same rows as having run past
//     their snippet's end. copyLines writes the model's lines of every file.
//  3. When every block lies wholly inside the backup, the output has as many lines as the
//     backup (whether or not a snippet ran out); otherwise exactly the lines the last block
//     lacks more.
//  4. Installing the same choices twice gives the same settings file whenever every block the
//     first pass writes starts with its row's marker line. A second pass over the output then
//     finds each block at the same line, for the same row (the markers are equal strings, so
//     the same earlier rows fail to match), skips the block's other lines unread, and takes the
//     same snippet lines in the same order. Markers inside blocks, blocks cut off by the end of
//     the file and snippets that run out do not break this; a block whose first line is not
//     its marker (a missing marker, or a row used again whose snippet does not repeat the marker
//     every N lines) does.
#include "lines.h"
#include "splice.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

using namespace changer;

namespace {

// ---- The case, decoded from the input -------------------------------------------------------

// Markers that can all occur as lines, some only as near misses of each other.
const char* const kMarkerPool[] = {"-A-", "[B]", "C", "-A- ", "", "x\r", "-a-", "\r"};
constexpr std::size_t kPoolSize = sizeof kMarkerPool / sizeof kMarkerPool[0];

struct Row {
    std::string marker;
    std::size_t length;
    std::string snippet;
};

struct Case {
    std::vector<Row> rows;
    std::string backup;
    std::size_t backupBuffer, snippetBuffer, writerBuffer, rereadBuffer, secondBuffer;
};

// Reads the input front to back; past its end every byte is 0.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::string raw(std::size_t count) {
        std::string text;
        while (count-- > 0 && pos_ < size_) text += static_cast<char>(data_[pos_++]);
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_, pos_ = 0;
};

// Mostly tiny buffers, so that lines span refills; sometimes the default size.
std::size_t bufferSize(Bytes& in) {
    const std::uint8_t b = in.next();
    return b >= 0xF0 ? 64 * 1024 : 1 + b % 17;
}

std::string marker(Bytes& in) {
    const std::uint8_t b = in.next();
    if (b < 0xC0) return kMarkerPool[b % kPoolSize];
    // A few raw bytes; LF and 0x1A would keep it from ever being a line.
    std::string text = in.raw(b % 4);
    for (char& ch : text)
        if (ch == '\n' || ch == '\x1A') ch = '#';
    return text;
}

std::string fileText(Bytes& in, const std::vector<Row>& rows, std::size_t maxLines) {
    std::string out;
    const std::size_t lines = in.next() % (maxLines + 1);
    for (std::size_t i = 0; i < lines; ++i) {
        const std::uint8_t kind = in.next();
        const std::string& rowMarker = rows[(kind >> 3) % rows.size()].marker;
        switch (kind & 7) {
            case 0:
            case 1: out += rowMarker; break;
            case 2: {
                const char* const near[] = {" ", "\r", "-"};
                out += (kind >> 3) % 2 ? rowMarker + near[(kind >> 4) % 3] : near[(kind >> 4) % 3] + rowMarker;
                break;
            }
            case 3: break;
            case 4: out += kMarkerPool[(kind >> 3) % kPoolSize]; break;
            default: out += in.raw((kind >> 3) % 5); break;  // may hold CR, LF or 0x1A
        }
        const std::uint8_t end = in.next();
        switch (end & 7) {
            case 0:
            case 1:
            case 2: out += '\n'; break;
            case 3:
            case 4: out += "\r\n"; break;
            case 5: break;  // runs into the next line, or leaves the last without a line end
            case 6: out += "\r\r\n"; break;
            case 7: out += end & 0x80 ? '\x1A' : '\r'; break;
        }
    }
    return out;
}

Case decode(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    Case c;
    c.rows.resize(1 + in.next() % 4);
    for (Row& row : c.rows) {
        row.length = 1 + in.next() % 6;
        row.marker = marker(in);
    }
    c.backupBuffer = bufferSize(in);
    c.snippetBuffer = bufferSize(in);
    c.writerBuffer = bufferSize(in);
    c.rereadBuffer = bufferSize(in);
    c.secondBuffer = bufferSize(in);
    for (Row& row : c.rows) row.snippet = fileText(in, c.rows, 12);
    c.backup = fileText(in, c.rows, 40);
    return c;
}

// ---- Reporting a failure --------------------------------------------------------------------

const Case* current = nullptr;

std::string shown(std::string_view bytes) {
    std::string out = "\"";
    for (unsigned char ch : bytes) {
        if (ch == '\r') out += "\\r";
        else if (ch == '\n') out += "\\n";
        else if (ch == '"' || ch == '\\') out += {'\\', static_cast<char>(ch)};
        else if (ch < 0x20 || ch >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", ch);
            out += hex;
        } else out += static_cast<char>(ch);
    }
    return out + "\"";
}

[[noreturn]] void fail(const char* what, std::string_view expected = {}, std::string_view actual = {}) {
    std::fprintf(stderr, "\nsplice_fuzzer: %s\n", what);
    if (current) {
        const Case& c = *current;
        std::fprintf(stderr, "backup: %s\n", shown(c.backup).c_str());
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            std::fprintf(stderr, "row %zu: marker %s, length %zu, snippet %s\n", i, shown(c.rows[i].marker).c_str(),
                         c.rows[i].length, shown(c.rows[i].snippet).c_str());
        std::fprintf(stderr, "buffers: backup %zu, snippets %zu, writer %zu, reread %zu, second pass %zu\n",
                     c.backupBuffer, c.snippetBuffer, c.writerBuffer, c.rereadBuffer, c.secondBuffer);
    }
    if (!expected.empty() || !actual.empty())
        std::fprintf(stderr, "expected: %s\nactual:   %s\n", shown(expected).c_str(), shown(actual).c_str());
    __builtin_trap();
}

void check(bool holds, const char* what) {
    if (!holds) fail(what);
}

void checkEqual(std::string_view expected, std::string_view actual, const char* what) {
    if (expected != actual) fail(what, expected, actual);
}

// ---- The model: the line rules and the pass, over whole vectors of lines --------------------

struct Lines {
    std::vector<std::string> lines;
    bool lastHadEnd = true;  // an empty text counts as ending with a line end
};

Lines splitLines(std::string_view text) {
    text = text.substr(0, text.find('\x1A'));
    Lines result;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        if (lf == std::string_view::npos) {
            result.lines.emplace_back(text);  // a CR at its end stays: no LF follows it
            result.lastHadEnd = false;
            break;
        }
        std::string_view line = text.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        result.lines.emplace_back(line);
        text.remove_prefix(lf + 1);
    }
    return result;
}

std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

// A snippet as the pass sees it: from its marker line on, then one value forever.
struct ModelSnippet {
    ModelSnippet(const Lines& text, const std::string& marker) : text(text) {
        const auto& l = text.lines;
        cursor = static_cast<std::size_t>(std::find(l.begin(), l.end(), marker) - l.begin());
        if (!l.empty() && !text.lastHadEnd) pastEnd = l.back();
    }
    const std::string& take() {
        if (cursor < text.lines.size()) return text.lines[cursor++];
        ranPastEnd = true;
        return pastEnd;
    }

    const Lines& text;
    std::size_t cursor;
    std::string pastEnd;
    bool ranPastEnd = false;
};

struct ModelPass {
    std::vector<std::string> output;
    std::vector<bool> ranPastEnd;
    std::size_t missing = 0;  // lines the last block needed beyond the end of the backup
    bool blocksStartWithMarkers = true;
};

ModelPass modelPass(const Lines& backup, const std::vector<Row>& rows, const std::vector<Lines>& snippets) {
    std::vector<ModelSnippet> feeds;
    for (std::size_t r = 0; r < rows.size(); ++r) feeds.emplace_back(snippets[r], rows[r].marker);

    ModelPass m;
    const std::vector<std::string>& in = backup.lines;
    std::size_t from = 0;  // the first row a line may match
    for (std::size_t i = 0; i < in.size();) {
        std::size_t r = from;
        while (r < rows.size() && in[i] != rows[r].marker) ++r;
        if (r == rows.size()) {
            m.output.push_back(in[i]);
            ++i;
            from = 0;
            continue;
        }
        for (std::size_t k = 0; k < rows[r].length; ++k) {
            const std::string& line = feeds[r].take();
            if (k == 0 && line != rows[r].marker) m.blocksStartWithMarkers = false;
            m.output.push_back(line);
        }
        i += rows[r].length;
        if (i > in.size()) m.missing = i - in.size();
        from = r + 1 == rows.size() ? 0 : r + 1;
    }
    for (const ModelSnippet& feed : feeds) m.ranPastEnd.push_back(feed.ranPastEnd);
    return m;
}

// ---- The engine -----------------------------------------------------------------------------

struct EnginePass {
    std::string output;
    std::vector<bool> ranPastEnd;
};

EnginePass enginePass(const Case& c, std::string_view backup, std::size_t backupBuffer) {
    std::vector<StringSource> sources;
    sources.reserve(c.rows.size());
    std::vector<SpliceRow> rows;
    for (const auto& row : c.rows) {
        sources.emplace_back(row.snippet);
        rows.push_back({row.marker, row.length, &sources.back()});
    }
    StringSource source(backup);
    StringSink sink;
    const SpliceOutcome outcome = splice(source, sink, rows, {backupBuffer, c.snippetBuffer, c.writerBuffer});
    check(outcome.written, "flush into a string failed");
    check(outcome.backupFailure.kind != ReadFailure::Io, "reading a string failed");

    EnginePass e{sink.text(), {}};
    for (const RowOutcome& row : outcome.rows) e.ranPastEnd.push_back(row.ranPastEnd);
    return e;
}

std::string engineCopy(std::string_view text, std::size_t readBuffer, std::size_t writeBuffer) {
    StringSource source(text);
    StringSink sink;
    check(copyLines(source, sink, readBuffer, writeBuffer).written, "flush into a string failed");
    return sink.text();
}

// Property 1; returns how many lines the output has.
std::size_t checkCrLfLines(const std::string& out, const Case& c) {
    check(out.empty() || (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0),
          "output is not empty and does not end with CR LF");
    for (std::size_t i = out.find('\n'); i != std::string::npos; i = out.find('\n', i + 1))
        check(i > 0 && out[i - 1] == '\r', "output has an LF without a CR before it");

    StringSource source(out);
    LineReader reader(source, c.rereadBuffer);
    StringSink sink;
    LineWriter writer(sink, c.writerBuffer + 1);
    std::size_t count = 0;
    for (std::string line; reader.nextWhole(line); line.clear()) {
        writer.line(line);
        ++count;
    }
    check(reader.lastLineHadEnd(), "output read back ends without a line end");
    check(writer.flush(), "flush into a string failed");
    checkEqual(out, sink.text(), "output read back and written again differs");
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Case c = decode(data, size);
    current = &c;

    const Lines backup = splitLines(c.backup);
    std::vector<Lines> snippets;
    for (const Row& row : c.rows) snippets.push_back(splitLines(row.snippet));

    // The line model, through copyLines.
    checkEqual(crlf(backup.lines), engineCopy(c.backup, c.backupBuffer, c.writerBuffer), "copyLines of the backup");
    for (std::size_t i = 0; i < c.rows.size(); ++i)
        checkEqual(crlf(snippets[i].lines), engineCopy(c.rows[i].snippet, c.snippetBuffer, c.rereadBuffer),
                   "copyLines of a snippet");

    const ModelPass model = modelPass(backup, c.rows, snippets);
    const EnginePass first = enginePass(c, c.backup, c.backupBuffer);

    const std::size_t outputLines = checkCrLfLines(first.output, c);
    checkEqual(crlf(model.output), first.output, "splice pass output");
    for (std::size_t i = 0; i < c.rows.size(); ++i)
        check(model.ranPastEnd[i] == first.ranPastEnd[i], "ranPastEnd of a row");

    check(outputLines == backup.lines.size() + model.missing, "line count of the output");

    if (model.blocksStartWithMarkers) {
        const EnginePass second = enginePass(c, first.output, c.secondBuffer);
        checkEqual(first.output, second.output, "a second pass over the output changed it");
    }

    current = nullptr;
    return 0;
}

// The checks of a spliced settings file: the engine's own splice pass over it (into nothing,
// with empty snippets: what the pass finds in the file does not depend on them) says what an
// install would refuse; one more streaming scan finds what the pass cannot tell, such as a line
// that misses a marker by a blank, and gives line numbers.
#include "check.h"

#include "refusals.h"
#include "splice.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <stdexcept>

namespace changer {

namespace {

class DiscardSink final : public ByteSink {
public:
    bool write(const char*, std::size_t) override { return true; }
};

constexpr std::size_t kListedLines = 10;  // line numbers a "twice" message lists
constexpr std::size_t kNearMisses = 3;    // near misses reported for each marker
constexpr std::size_t kShownBytes = 120;  // of a near-miss line in its message
// From this length on, a marker missed by two characters is still a near miss: two edits leave
// a long marker far from any other line the file is likely to hold.
constexpr std::size_t kLongMarker = 20;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    return line;
}

bool sameIgnoringCase(char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameIgnoringCase);
}

// How many characters a line may miss a marker by (added, missing or changed) and still be
// taken for it.
std::size_t reach(std::string_view marker) { return marker.size() >= kLongMarker ? 2 : 1; }

// The edit distance of `a` and `b` (characters added, missing or changed), or limit + 1 when it
// is more than `limit`. Only the band of cells within `limit` of the diagonal can stay within it.
std::size_t editDistance(std::string_view a, std::string_view b, std::size_t limit, bool ignoreCase) {
    const std::size_t over = limit + 1;
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return over;
    std::vector<std::size_t> previous(b.size() + 1, over), current(b.size() + 1, over);
    for (std::size_t j = 0; j <= std::min(b.size(), limit); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        const std::size_t from = i > limit ? i - limit : 0, to = std::min(b.size(), i + limit);
        std::fill(current.begin(), current.end(), over);
        if (from == 0) current[0] = i;
        std::size_t best = current[0];
        for (std::size_t j = std::max<std::size_t>(from, 1); j <= to; ++j) {
            const bool same = ignoreCase ? sameIgnoringCase(a[i - 1], b[j - 1]) : a[i - 1] == b[j - 1];
            current[j] = std::min({previous[j - 1] + (same ? 0 : 1), previous[j] + 1, current[j - 1] + 1, over});
            best = std::min(best, current[j]);
        }
        if (best > limit) return over;
        std::swap(previous, current);
    }
    return previous[b.size()];
}

// A line as a message shows it: CR, tab and other control bytes escaped.
std::string shown(std::string_view line) {
    std::string text;
    for (char c : line.substr(0, kShownBytes)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') text += "\\r";
        else if (c == '\t') text += "\\t";
        else if (byte < 0x20 || byte == 0x7F) {
            static const char kHex[] = "0123456789abcdef";
            text += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
        } else {
            text += c;
        }
    }
    return line.size() > kShownBytes ? text + "..." : text;
}

// The one edit (ignoring case) that makes `core` the marker: `a missing "-"`, `an added "s"`,
// `"0" in place of "o"`; "2 characters" for two.
std::string editText(std::string_view core, std::string_view marker, std::size_t edits) {
    if (edits != 1) return std::to_string(edits) + " characters";
    std::size_t at = 0;
    while (at < core.size() && at < marker.size() && sameIgnoringCase(core[at], marker[at])) ++at;
    if (core.size() < marker.size()) return "a missing " + quoted(shown(marker.substr(at, 1)));
    if (core.size() > marker.size()) return "an added " + quoted(shown(core.substr(at, 1)));
    return quoted(shown(core.substr(at, 1))) + " in place of " + quoted(shown(marker.substr(at, 1)));
}

// What is between a line and the marker it misses: "blanks", "an extra CR", `edit` (the
// characters it misses the marker by, if any), "case".
std::string difference(std::string_view line, const std::string& edit, bool caseDiffers) {
    std::vector<std::string> parts;
    const std::string_view core = trimmed(line);
    if (line.find_first_of(" \t") != std::string_view::npos &&
        (line.find_first_of(" \t") < static_cast<std::size_t>(core.data() - line.data()) ||
         line.find_last_of(" \t") >= static_cast<std::size_t>(core.data() - line.data()) + core.size()))
        parts.push_back("blanks");
    if (line.find('\r') != std::string_view::npos) parts.push_back("an extra CR");
    if (!edit.empty()) parts.push_back(edit);
    if (caseDiffers) parts.push_back("case");
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

struct NearMiss {
    std::size_t line;
    std::string text;  // as shown(), without a UTF-8 byte-order mark
    std::string hint;  // why it is not the marker line, and what to do
};

// What the scan finds about one marker.
struct MarkerScan {
    std::string_view marker;
    std::size_t length = 0;  // the longest block that starts at it
    std::size_t count = 0;
    std::vector<std::size_t> first;  // the first kListedLines lines equal to it
    std::deque<std::size_t> recent;  // those within `length` lines of the last line read
    std::vector<NearMiss> nearMisses;
    bool missing = false;  // no block of it was found: look for lines that miss it by a character
};

struct Scan {
    std::vector<MarkerScan> markers;
    std::size_t lines = 0;
    std::map<std::uint64_t, std::size_t> lineAt;  // line starts asked for, with their lines

    MarkerScan& of(std::string_view marker) {
        for (MarkerScan& scan : markers)
            if (scan.marker == marker) return scan;
        throw std::logic_error("no scan of a marker");
    }

    // One pass over `source`: marker lines, near misses, line numbers of the asked offsets.
    void run(ByteSource& source) {
        // The lengths of lines worth a closer look: a marker's, or one a few characters off a
        // missing marker's. Most lines are passed over on their length alone.
        std::vector<bool> lengths;
        for (const MarkerScan& scan : markers) {
            const std::size_t off = scan.missing ? reach(scan.marker) : 0;
            if (lengths.size() <= scan.marker.size() + off) lengths.resize(scan.marker.size() + off + 1);
            for (std::size_t n = scan.marker.size() > off ? scan.marker.size() - off : 0; n <= scan.marker.size() + off; ++n)
                lengths[n] = true;
        }
        auto wanted = lineAt.begin();
        LineReader reader(source);
        std::string_view line;
        while (reader.next(line)) {
            ++lines;
            for (; wanted != lineAt.end() && wanted->first <= reader.lineOffset(); ++wanted) wanted->second = lines;
            if (reader.partial()) continue;  // longer than any marker
            // Editors may save a byte-order mark before the first line, which hides a marker.
            const bool afterUtf8Mark = lines == 1 && line.substr(0, kUtf8Mark.size()) == kUtf8Mark;
            const std::string_view text = afterUtf8Mark ? line.substr(kUtf8Mark.size()) : line;
            const std::string_view core = trimmed(text);
            if (core.size() >= lengths.size() || !lengths[core.size()]) continue;
            for (MarkerScan& scan : markers) {
                if (line == scan.marker) {
                    if (scan.count++ < kListedLines) scan.first.push_back(lines);
                    while (!scan.recent.empty() && scan.recent.front() + scan.length <= lines) scan.recent.pop_front();
                    scan.recent.push_back(lines);
                } else if (scan.nearMisses.size() < kNearMisses) {
                    std::optional<std::string> hint = nearMiss(text, core, scan);
                    if (!hint) continue;
                    if (afterUtf8Mark) hint = kUtf8MarkText + (hint->empty() ? "" : "; also, " + *hint);
                    scan.nearMisses.push_back({lines, shown(text), std::move(*hint)});
                }
            }
        }
    }

private:
    // Why `text` (trimmed: `core`) is not `scan`'s marker line although it nearly is. A
    // character or two off count only for a missing marker.
    std::optional<std::string> nearMiss(std::string_view text, std::string_view core, const MarkerScan& scan) const {
        if (!scan.missing && !equalIgnoringCase(core, scan.marker)) return std::nullopt;
        std::vector<std::string_view> others;
        for (const MarkerScan& other : markers)
            if (&other != &scan) others.push_back(other.marker);
        return markerNearMiss(text, scan.marker, others);
    }
};

}  // namespace

std::optional<std::string> markerNearMiss(std::string_view text, std::string_view marker,
                                          const std::vector<std::string_view>& others) {
    if (text == marker) return std::string();
    const std::string_view core = trimmed(text);
    std::string edit;
    bool caseDiffers = core != marker;
    if (!equalIgnoringCase(core, marker)) {
        const std::size_t edits = editDistance(core, marker, reach(marker), true);
        if (edits > reach(marker)) return std::nullopt;
        for (std::string_view other : others)
            if (editDistance(core, other, edits, true) <= edits) return std::nullopt;
        edit = editText(core, marker, edits);
        caseDiffers = editDistance(core, marker, edits, false) > edits;
    }
    return "it differs by " + difference(text, edit, caseDiffers) + "; did you mean " + quoted(marker) + "?";
}

namespace {

// "12", "12 and 40", "12, 40 and 77"; "12, 40, ..." past the listed ones.
std::string numberList(const std::vector<std::size_t>& numbers, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        text += (i == 0 ? "" : i + 1 == numbers.size() && count == numbers.size() ? " and " : ", ") +
                std::to_string(numbers[i]);
    return count > numbers.size() ? text + ", ..." : text;
}

class SplicedFileCheck {
public:
    SplicedFileCheck(const char* file, const std::vector<const Tool*>& tools, std::vector<CheckProblem>& problems)
        : file_(file), tools_(tools), problems_(problems) {}

    void run() {
        OpenFile opened = openTableFile(file_);
        if (!opened) return add(0, failureText(opened.why));
        // Once, rather than every marker missing.
        if (startsAsUtf16(*opened.source)) return add(0, utf16Text());
        opened = openTableFile(file_);
        if (!opened) return add(0, failureText(opened.why));
        for (const Tool* tool : tools_) {
            if (!splicePass(*tool)) return;
            for (const BlockSpec& block : tool->spliced.blocks) addMarker(block);
        }
        for (std::size_t t = 0; t < tools_.size(); ++t)
            for (std::size_t r = 0; r < outcomes_[t].rows.size(); ++r)
                if (outcomes_[t].rows[r].blocks == 0) scan_.of(tools_[t]->spliced.blocks[r].marker).missing = true;
        scan_.run(*opened.source);
        for (std::size_t t = 0; t < tools_.size(); ++t) toolProblems(*tools_[t], outcomes_[t]);
    }

private:
    void add(std::size_t line, std::string message) { problems_.push_back({file_, line, std::move(message)}); }

    bool splicePass(const Tool& tool) {
        OpenFile opened = openTableFile(file_);
        if (!opened) {
            add(0, failureText(opened.why));
            return false;
        }
        std::vector<StringSource> empty(tool.spliced.blocks.size(), StringSource(""));
        std::vector<SpliceRow> rows;
        for (std::size_t r = 0; r < empty.size(); ++r)
            rows.push_back({tool.spliced.blocks[r].marker, tool.spliced.blocks[r].length, &empty[r]});
        DiscardSink nothing;
        outcomes_.push_back(splice(*opened.source, nothing, rows));
        const SpliceOutcome& outcome = outcomes_.back();
        if (outcome.backupFailure && !failure_) {
            failure_ = outcome.backupFailure;
            problems_.push_back(readProblem(file_, failure_));
            failureLine_ = problems_.back().line;
        }
        for (const MarkerSighting& seen : outcome.passedOver) scan_.lineAt[seen.offset] = 0;
        for (const MarkerSighting& seen : outcome.inside) scan_.lineAt[seen.offset] = 0;
        return true;
    }

    void addMarker(const BlockSpec& block) {
        for (MarkerScan& scan : scan_.markers) {
            if (scan.marker != block.marker) continue;
            scan.length = std::max(scan.length, block.length);
            return;
        }
        MarkerScan scan;
        scan.marker = block.marker;
        scan.length = block.length;
        scan_.markers.push_back(std::move(scan));
    }

    // The install's words for each refusal, then a hint.
    void toolProblems(const Tool& tool, const SpliceOutcome& outcome) {
        for (std::size_t r = 0; r < tool.spliced.blocks.size(); ++r) {
            const BlockSpec& block = tool.spliced.blocks[r];
            const Group& group = tool.groups[block.group];
            const MarkerScan& scan = scan_.of(block.marker);
            if (scan.count > 1)
                add(scan.first.front(), quoted(block.marker) + " occurs " + std::to_string(scan.count) +
                                            " times, at lines " + numberList(scan.first, scan.count) +
                                            "; an install replaces the block at each");
            for (std::size_t line : scan.recent) {
                const std::size_t available = scan_.lines - line + 1;
                if (available < block.length)
                    add(line, "the block of " + quoted(block.marker) + " needs " + std::to_string(block.length) +
                                  " lines; the file ends " + std::to_string(block.length - available) + " lines short");
            }
            if (outcome.rows[r].blocks > 0 || passedOver(outcome, r)) continue;
            const MarkerSighting* inside = nullptr;
            for (const MarkerSighting& seen : outcome.inside)
                if (seen.row == r && !inside) inside = &seen;
            if (inside) {
                add(scan_.lineAt[inside->offset], markerOnlyInside(tool, *inside) + "; move it after the end of that block");
                continue;
            }
            std::string message = noMarkerLine(tool, r) + " (" + tool.name + " " + group.key + ")";
            if (failure_.kind == ReadFailure::DataAfterEndMark)
                message += "; the lines after the 0x1A on line " + std::to_string(failureLine_) + " are not read";
            add(0, message);
            for (const NearMiss& near : scan.nearMisses)
                add(near.line, quoted(near.text) + " is not the marker line of the " + group.label + " block: " + near.hint);
        }
        for (const MarkerSighting& seen : outcome.passedOver)
            add(scan_.lineAt[seen.offset],
                markerPassedOver(tool, seen) + "; put a line between the two blocks, or swap them");
    }

    static bool passedOver(const SpliceOutcome& outcome, std::size_t row) {
        return std::any_of(outcome.passedOver.begin(), outcome.passedOver.end(),
                           [&](const MarkerSighting& seen) { return seen.row == row; });
    }

    const char* file_;
    const std::vector<const Tool*>& tools_;
    std::vector<CheckProblem>& problems_;
    std::vector<SpliceOutcome> outcomes_;
    Scan scan_;
    ReadFailure failure_;
    std::size_t failureLine_ = 0;
};

}  // namespace

void checkSplicedFile(const char* file, const std::vector<const Tool*>& tools, std::vector<CheckProblem>& problems) {
    SplicedFileCheck(file, tools, problems).run();
}

}  // namespace changer

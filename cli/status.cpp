/*
 * Builds a report of what the tools' settings files hold at present and prints it as text or JSON.
 * A Status object first asks which files changed from outside, then matches the blocks of the
 * tools, and only then makes the rows, which look both results up. A group's row is what its
 * blocks agree on, while a secondary file is streamed once against its variants side by side.
 * Trouble with a file goes through one method that drops repeats and is listed beside the rows
 * instead of stopping the run. Those problems alone decide the exit status.
 */
#include "status.h"

#include "blockmatch.h"
#include "json.h"
#include "optionkey.h"
#include "outside.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

namespace changer {

namespace {

constexpr const char* kMissing = "missing";

// The separator goes in only once there is text before it: "A" and "B" with " or " give "A or B",
// and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& labels, const char* separator) {
    std::string text;
    for (const std::string& label : labels) text += (text.empty() ? "" : separator) + label;
    return text;
}

// A file read alongside another and compared with it line by line.
struct Compared {
    const char* file = nullptr;
    // The reader is built on *source and the match on *reader. Holding them by pointer keeps those
    // addresses the same when a Compared is moved into a vector, and the order of the fields
    // destroys the match first and the source last.
    std::unique_ptr<FileSource> source;
    std::unique_ptr<LineReader> reader;
    std::unique_ptr<LineMatch> match;
    // Stays false for a file that could not be opened, whose pointers below `file` are null, so
    // test it before following them.
    bool equal = false;  // so far
};

// Feeds the reader's current line (its first piece is `line`) to every comparison still equal.
template <class Each>
void compareLine(LineReader& reader, std::string_view line, Each&& each) {
    // The order for one line is begin(), a feed() per piece, then end(). A caller's `each` that
    // skips what is no longer equal spares a comparison that failed in begin() the rest of the
    // line.
    each([](Compared& c) { c.equal = c.match->begin(); });
    auto feed = [&](std::string_view piece) { each([&](Compared& c) { c.match->feed(piece); }); };
    feed(line);
    while (reader.partial()) feed(reader.more());
    each([](Compared& c) { c.equal = c.match->end(); });
}

// Good for a single run(), which moves the report out at its end. The add-on is held by reference
// and must outlive the object.
class Status {
public:
    explicit Status(const Addon& addon) : addon_(addon) {}

    StatusReport run() {
        std::vector<Problem> outside;
        // Has to come before the rows: changed() looks their files up in this list.
        report_.changedOutside = changedFromOutside(addon_.tools, outside);
        for (const Problem& p : outside) problem(p.file, p.line, p.message);
        // A tool whose file cannot be opened still adds an empty entry, so matches_[t] belongs to
        // tools[t] in the loop below.
        for (const Tool* tool : addon_.tools) matches_.push_back(blocksOf(*tool));
        // A null version becomes "", since a std::string cannot be made from a null pointer.
        for (const Tool* tool : addon_.tools) report_.versions.push_back({tool->name, tool->version ? tool->version : ""});
        for (std::size_t t = 0; t < addon_.tools.size(); ++t) {
            const Tool& tool = *addon_.tools[t];
            std::vector<std::string> last;
            std::vector<Problem> ignored;  // said above
            lastChoices(tool, addon_.tools, last, ignored);
            for (std::size_t g = 0; g < tool.groups.size(); ++g) {
                report_.rows.push_back(groupRow(tool, matches_[t], g));
                lastInstalled(tool, g, last[g], report_.rows.back());
            }
            if (tool.wholeFile) report_.rows.push_back(wholeFileRow(tool));
        }
        return std::move(report_);
    }

private:
    // The line number is not part of the key: the same message about one file is kept once, with
    // the line it came with first. Messages that must stay apart have to differ in their words.
    void problem(std::string_view file, std::size_t line, std::string message) {
        if (reported_.insert(fileKey(file) + "\n" + message).second)
            report_.problems.push_back({std::string(file), line, std::move(message)});
    }

    // Opens `file` for a comparison, reporting (once) why it cannot be.
    Compared open(const char* file) {
        Compared c;
        c.file = file;
        OpenFile opened = openTableFile(file);
        if (!opened) {
            problem(file, 0, failureText(opened.why));
            return c;
        }
        c.source = std::move(opened.source);
        // The variants of a secondary file are all open at the same time, so this buffer is paid
        // for once per variant.
        c.reader = std::make_unique<LineReader>(*c.source, kSmallLineBuffer);
        c.match = std::make_unique<LineMatch>(*c.reader);
        c.equal = true;
        return c;
    }

    void readFailure(const char* file, const ReadFailure& failure) {
        CheckProblem p = readProblem(file, failure);
        problem(p.file, p.line, std::move(p.message));
    }
    // Does nothing unless the reader failed, so it may also be called after an ordinary end of
    // file.
    void readFailure(const char* file, const LineReader& reader) {
        if (reader.failed()) readFailure(file, reader.failure());
    }
    // Only for a Compared that was opened, as `reader` is followed without a check.
    void readFailure(const Compared& c) { readFailure(c.file, *c.reader); }

    // What the blocks of `tool`'s settings file hold; none when it cannot be opened, which
    // leaves only that tool's rows missing: the built-in tools need not share an add-on.
    std::optional<BlockMatches> blocksOf(const Tool& tool) {
        const char* file = tool.spliced.file;
        OpenFile opened = openTableFile(file);
        if (!opened) {
            problem(file, 0, failureText(opened.why));
            // Only a settings file that fails to open is listed here. One that opens but fails
            // while it is read adds a problem and still returns its matches.
            report_.unopened.push_back(file);
            return std::nullopt;
        }
        BlockMatches matches = matchBlocks(tool, *opened.source);
        if (matches.settingsFailure) readFailure(file, matches.settingsFailure);
        for (const SnippetTrouble& snippet : matches.snippets) {
            // A snippet's trouble is either a failure while reading it or, when `read` is not set,
            // a failure to open it.
            if (snippet.read) readFailure(snippet.file, snippet.read);
            else problem(snippet.file, 0, failureText(snippet.open));
        }
        for (std::size_t r = 0; r < matches.blocks.size(); ++r)
            if (matches.blocks[r].line == 0)
                problem(file, 0, noMarkerLine(tool, r) + " (" + tool.name + " " + tool.groups[tool.spliced.blocks[r].group].key + ")");
        return matches;
    }

    // Compares the names as exact text, not by fileKey().
    bool changed(const char* file) const {
        return std::find(report_.changedOutside.begin(), report_.changedOutside.end(), file) != report_.changedOutside.end();
    }

    void lastInstalled(const Tool& tool, std::size_t g, const std::string& key, StatusRow& row) const {
        row.lastInstalled = key;
        // An empty key is kept from matching an option. The label therefore stays empty both when
        // no choice is known and when no option has the key any more; statusText() tells these
        // apart by whether `lastInstalled` is empty.
        for (const Option& option : tool.groups[g].options)
            if (!key.empty() && optionKey(option) == key) row.lastInstalledLabel = option.label;
        row.changedOutside = changed(tool.spliced.file) || (tool.wholeFile && changed(tool.wholeFile->file));
    }

    // An option counts for the group only if each of the group's blocks holds it. With three
    // options and two blocks holding indexes {0, 1} and {1, 2}, `equal` ends as false, true,
    // false, and `values` becomes {2}, counted from 1.
    StatusRow groupRow(const Tool& tool, const std::optional<BlockMatches>& matches, std::size_t g) {
        const Group& group = tool.groups[g];
        StatusRow row{tool.name, group.key, kMissing, {}, {}, {}, {}, {}, false};
        if (!matches) return row;
        std::vector<bool> equal(group.options.size(), true);
        for (std::size_t r = 0; r < matches->blocks.size(); ++r) {
            if (tool.spliced.blocks[r].group != g) continue;
            const BlockHolding& holding = matches->blocks[r];
            // One block without its marker leaves the whole group "missing", whatever its other
            // blocks hold.
            if (holding.line == 0) return row;
            for (std::size_t i = 0; i < equal.size(); ++i)
                equal[i] = equal[i] && std::count(holding.options.begin(), holding.options.end(), i) > 0;
            // Blocks that each hold some option but share none also end in "matches no option",
            // yet add no line here: only a block holding no option at all can.
            if (holding.options.empty() && mayShiftLines(holding.edit))
                row.handEdits.push_back(std::string(tool.spliced.file) + ":" + std::to_string(holding.edit.line) + ": " +
                                        handEditText(tool, r, holding));
        }
        std::vector<std::string> labels;
        for (std::size_t i = 0; i < equal.size(); ++i) {
            if (!equal[i]) continue;
            row.values.push_back(static_cast<int>(i + 1));
            labels.push_back(group.options[i].label);
        }
        row.state = labels.empty() ? kNoMatch : joined(labels, " or ");
        return row;
    }

    // "Lights ON, Extra Lights OFF or Not Used": each choosing group with the options that pick
    // the variant, the later options first (the variants are named after them).
    static std::string variantName(const Tool& tool, const Variant& variant) {
        const WholeFile& whole = *tool.wholeFile;
        std::vector<std::string> parts;
        for (std::size_t i = 0; i < whole.choosers.size(); ++i) {
            const Group& group = tool.groups[whole.choosers[i]];
            std::vector<std::string> names;
            // Bit `value` of the mask stands for option `value`, counted from 1, so bit 0 is not
            // looked at. With two options, 6 (binary 110) gives the label of option 2, then that
            // of option 1.
            for (std::size_t value = group.options.size(); value >= 1; --value)
                if (variant.values[i] >> value & 1u) names.push_back(group.options[value - 1].label);
            parts.push_back(std::string(group.label) + " " + joined(names, " or "));
        }
        return joined(parts, ", ");
    }

    // The file replaced whole, compared with every variant in one pass. A missing one is a
    // state, not a problem: the install makes it.
    StatusRow wholeFileRow(const Tool& tool) {
        const WholeFile& whole = *tool.wholeFile;
        StatusRow row{tool.name, "secondary file", kMissing, {}, {}, {}, {}, {}, false};
        OpenFile current = openTableFile(whole.file);
        if (!current) {
            // Any other fault is reported as well, though the row says "missing" in both cases.
            // Returning here means the variants are not opened when there is nothing to compare
            // them with.
            if (current.why.fault != Fault::NotFound) problem(whole.file, 0, failureText(current.why));
            return row;
        }
        std::vector<Compared> variants;
        for (const Variant& variant : whole.variants) variants.push_back(open(variant.file));
        LineReader reader(*current.source);
        std::string_view line;
        while (reader.next(line)) {
            // `equal` is tested anew at each step of compareLine(), so a variant drops out in the
            // middle of a line and is not read further.
            compareLine(reader, line, [&](auto&& f) {
                for (Compared& v : variants)
                    if (v.equal) f(v);
            });
        }
        if (reader.failed()) readFailure(whole.file, reader);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < variants.size(); ++i) {
            Compared& v = variants[i];
            // Also passes over the variants that could not be opened, whose reader is null.
            if (!v.equal) continue;
            // The installed file has ended, so a variant with another line is longer and no match.
            // Lines A, B against a variant A, B, C stay equal through the loop above and are told
            // apart only here.
            if (v.reader->next(line) || v.reader->failed()) {  // the variant goes on, or cannot be read on
                readFailure(v);
                continue;
            }
            names.push_back(variantName(tool, whole.variants[i]));
            row.variants.push_back(variantChoices(tool, i));
        }
        row.state = names.empty() ? kNoMatch : joined(names, "; ");
        return row;
    }

    const Addon& addon_;
    std::vector<std::optional<BlockMatches>> matches_;  // of each tool
    std::set<std::string> reported_;
    StatusReport report_;
};

}  // namespace

// Needs a tool with a whole file and a valid variant index. Options are listed in ascending order,
// unlike in variantName(): a mask of 6 gives {1, 2}.
VariantMatch variantChoices(const Tool& tool, std::size_t variant) {
    const WholeFile& whole = *tool.wholeFile;
    VariantMatch match{whole.variants[variant].file, {}};
    for (std::size_t c = 0; c < whole.choosers.size(); ++c) {
        const Group& group = tool.groups[whole.choosers[c]];
        std::vector<int> values;
        for (std::size_t value = 1; value <= group.options.size(); ++value)
            if (whole.variants[variant].values[c] >> value & 1u) values.push_back(static_cast<int>(value));
        match.values.emplace_back(group.key, values);
    }
    return match;
}

StatusReport addonStatus(const Addon& addon) { return Status(addon).run(); }

std::string changedOutsideLine(const std::string& file) {
    return file + ": " + kChangedOutsideText + "; 'changer reinstall' installs the last install's choices into it";
}

std::string statusText(const StatusReport& report) {
    // The widest entry sets each column, so the paddings below cannot go under zero. With tools
    // "ab" and "abcd" the first gets 4 - 2 + 2 = 4 spaces and the second 2.
    std::size_t toolWidth = 0, itemWidth = 0;
    for (const StatusRow& row : report.rows) {
        toolWidth = std::max(toolWidth, row.tool.size());
        itemWidth = std::max(itemWidth, row.item.size());
    }
    std::string text;
    for (const auto& [tool, version] : report.versions)
        if (!version.empty()) text += tool + ": version " + version + "\n";
    for (const std::string& file : report.changedOutside) text += changedOutsideLine(file) + "\n";
    for (const StatusRow& row : report.rows) {
        text += row.tool + std::string(toolWidth - row.tool.size() + 2, ' ');
        text += row.item + std::string(itemWidth - row.item.size() + 3, ' ');
        text += row.state;
        // Beside what the block holds in the changed file, what the player had chosen.
        if (row.changedOutside && !row.lastInstalled.empty())
            text += "   (last installed: " +
                    (row.lastInstalledLabel.empty() ? row.lastInstalled + ", no longer an option" : row.lastInstalledLabel) + ")";
        text += "\n";
        for (const std::string& edit : row.handEdits) text += "  " + edit + "\n";
    }
    return text;
}

int runStatus(const Addon& addon, bool json, std::FILE* out, std::FILE* err) {
    const StatusReport report = addonStatus(addon);
    // The rows are printed even when there are problems, which then follow on `err` and turn the
    // exit status to 1.
    std::fputs((json ? statusJson(report) : statusText(report)).c_str(), out);
    for (const CheckProblem& problem : report.problems) std::fprintf(err, "changer: %s\n", formatProblem(problem).c_str());
    return report.problems.empty() ? 0 : 1;
}

}  // namespace changer

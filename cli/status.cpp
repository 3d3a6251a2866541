#include "status.h"

#include "json.h"

#include <algorithm>
#include <memory>
#include <set>

namespace changer {

namespace {

constexpr const char* kMissing = "missing";

std::string joined(const std::vector<std::string>& labels, const char* separator) {
    std::string text;
    for (const std::string& label : labels) text += (text.empty() ? "" : separator) + label;
    return text;
}

// A file read alongside another and compared with it line by line.
struct Compared {
    const char* file = nullptr;
    std::unique_ptr<FileSource> source;
    std::unique_ptr<LineReader> reader;
    std::unique_ptr<LineMatch> match;
    bool equal = false;  // so far
};

// Feeds the reader's current line (its first piece is `line`) to every comparison still equal.
template <class Each>
void compareLine(LineReader& reader, std::string_view line, Each&& each) {
    each([](Compared& c) { c.equal = c.match->begin(); });
    auto feed = [&](std::string_view piece) { each([&](Compared& c) { c.match->feed(piece); }); };
    feed(line);
    while (reader.partial()) feed(reader.more());
    each([](Compared& c) { c.equal = c.match->end(); });
}

// One block of the settings file, from the first line that is its marker, compared with the
// block of each option's snippet.
struct BlockWatch {
    const Tool* tool = nullptr;
    std::size_t group = 0;
    const BlockSpec* block = nullptr;
    enum { NotSeen, Open, Done } state = NotSeen;
    std::size_t left = 0;  // lines still to compare
    std::vector<Compared> options;

    template <class F>
    void eachEqual(F&& f) {
        for (Compared& option : options)
            if (option.equal) f(option);
    }
};

class Status {
public:
    explicit Status(const Addon& addon) : addon_(addon) {}

    StatusReport run() {
        for (const Tool* tool : addon_.tools)
            for (const BlockSpec& block : tool->spliced.blocks) watches_.push_back(watch(*tool, block));
        report_.settingsRead = true;
        std::set<std::string> done;
        for (const Tool* tool : addon_.tools)
            if (done.insert(fileKey(tool->spliced.file)).second) splicedFile(tool->spliced.file);
        for (const BlockWatch& watch : watches_)
            for (const Compared& option : watch.options)
                if (option.reader) readFailure(option);
        for (const Tool* tool : addon_.tools) {
            for (std::size_t g = 0; g < tool->groups.size(); ++g) report_.rows.push_back(groupRow(*tool, g));
            if (tool->wholeFile) report_.rows.push_back(wholeFileRow(*tool));
        }
        return std::move(report_);
    }

private:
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
        c.reader = std::make_unique<LineReader>(*c.source, kSmallLineBuffer);
        c.match = std::make_unique<LineMatch>(*c.reader);
        c.equal = true;
        return c;
    }

    void readFailure(const char* file, const LineReader& reader) {
        if (!reader.failed()) return;
        CheckProblem p = readProblem(file, reader.failure());
        problem(p.file, p.line, std::move(p.message));
    }
    void readFailure(const Compared& c) { readFailure(c.file, *c.reader); }

    BlockWatch watch(const Tool& tool, const BlockSpec& block) {
        BlockWatch w;
        w.tool = &tool;
        w.group = block.group;
        w.block = &block;
        for (const Option& option : tool.groups[block.group].options) {
            Compared c = open(option.snippet);
            // A snippet without the marker never filled the block (the install refuses it).
            if (c.reader) c.equal = seekLine(*c.reader, block.marker);
            w.options.push_back(std::move(c));
        }
        return w;
    }

    // One pass over the file, up to where the last block found ends.
    void splicedFile(const char* file) {
        std::vector<BlockWatch*> watches, open;
        for (BlockWatch& w : watches_)
            if (fileKey(w.tool->spliced.file) == fileKey(file)) watches.push_back(&w);
        OpenFile opened = openTableFile(file);
        if (!opened) {
            report_.settingsRead = false;
            return problem(file, 0, failureText(opened.why));
        }
        LineReader reader(*opened.source);
        std::size_t notSeen = watches.size();
        std::string_view line;
        std::vector<BlockWatch*> starting;
        while ((notSeen > 0 || !open.empty()) && reader.next(line)) {
            starting.clear();
            if (notSeen > 0 && !reader.partial())
                for (BlockWatch* w : watches)
                    if (w->state == BlockWatch::NotSeen && line == w->block->marker) starting.push_back(w);
            if (!open.empty()) {
                compareLine(reader, line, [&](auto&& f) {
                    for (BlockWatch* w : open) w->eachEqual(f);
                });
                for (BlockWatch* w : open)
                    if (--w->left == 0) w->state = BlockWatch::Done;
                open.erase(std::remove_if(open.begin(), open.end(), [](BlockWatch* w) { return w->state == BlockWatch::Done; }),
                           open.end());
            }
            for (BlockWatch* w : starting) {
                --notSeen;
                w->left = w->block->length - 1;
                w->state = w->left == 0 ? BlockWatch::Done : BlockWatch::Open;
                if (w->left > 0) open.push_back(w);
            }
        }
        readFailure(file, reader);
        for (BlockWatch* w : watches) {
            if (w->state == BlockWatch::Open)  // the file ends inside the block
                for (Compared& option : w->options) option.equal = false;
            if (w->state == BlockWatch::NotSeen)
                problem(file, 0, noMarkerLine(*w->tool, static_cast<std::size_t>(w->block - w->tool->spliced.blocks.begin())) +
                                     " (" + w->tool->name + " " + w->tool->groups[w->group].key + ")");
        }
    }

    StatusRow groupRow(const Tool& tool, std::size_t g) {
        const Group& group = tool.groups[g];
        StatusRow row{tool.name, group.key, kMissing, {}};
        std::vector<bool> equal(group.options.size(), true);
        for (const BlockWatch& w : watches_) {
            if (w.tool != &tool || w.group != g) continue;
            if (w.state == BlockWatch::NotSeen) return row;
            for (std::size_t i = 0; i < equal.size(); ++i) equal[i] = equal[i] && w.options[i].equal;
        }
        if (!report_.settingsRead) return row;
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
        StatusRow row{tool.name, "secondary file", kMissing, {}};
        OpenFile current = openTableFile(whole.file);
        if (!current) {
            if (current.why.fault != Fault::NotFound) problem(whole.file, 0, failureText(current.why));
            return row;
        }
        std::vector<Compared> variants;
        for (const Variant& variant : whole.variants) variants.push_back(open(variant.file));
        LineReader reader(*current.source);
        std::string_view line;
        while (reader.next(line)) {
            compareLine(reader, line, [&](auto&& f) {
                for (Compared& v : variants)
                    if (v.equal) f(v);
            });
        }
        if (reader.failed()) readFailure(whole.file, reader);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < variants.size(); ++i) {
            Compared& v = variants[i];
            if (!v.equal) continue;
            if (v.reader->next(line) || v.reader->failed()) {  // the variant goes on, or cannot be read on
                readFailure(v);
                continue;
            }
            names.push_back(variantName(tool, whole.variants[i]));
            VariantMatch match{whole.variants[i].file, {}};
            for (std::size_t c = 0; c < whole.choosers.size(); ++c) {
                const Group& group = tool.groups[whole.choosers[c]];
                std::vector<int> values;
                for (std::size_t value = 1; value <= group.options.size(); ++value)
                    if (whole.variants[i].values[c] >> value & 1u) values.push_back(static_cast<int>(value));
                match.values.emplace_back(group.key, values);
            }
            row.variants.push_back(std::move(match));
        }
        row.state = names.empty() ? kNoMatch : joined(names, "; ");
        return row;
    }

    const Addon& addon_;
    std::vector<BlockWatch> watches_;
    std::set<std::string> reported_;
    StatusReport report_;
};

}  // namespace

StatusReport addonStatus(const Addon& addon) { return Status(addon).run(); }

std::string statusText(const StatusReport& report) {
    std::size_t toolWidth = 0, itemWidth = 0;
    for (const StatusRow& row : report.rows) {
        toolWidth = std::max(toolWidth, row.tool.size());
        itemWidth = std::max(itemWidth, row.item.size());
    }
    std::string text;
    for (const StatusRow& row : report.rows) {
        text += row.tool + std::string(toolWidth - row.tool.size() + 2, ' ');
        text += row.item + std::string(itemWidth - row.item.size() + 3, ' ');
        text += row.state + "\n";
    }
    return text;
}

int runStatus(const Addon& addon, bool json, std::FILE* out, std::FILE* err) {
    const StatusReport report = addonStatus(addon);
    std::fputs((json ? statusJson(report) : statusText(report)).c_str(), out);
    for (const CheckProblem& problem : report.problems) std::fprintf(err, "changer: %s\n", formatProblem(problem).c_str());
    return report.problems.empty() ? 0 : 1;
}

}  // namespace changer

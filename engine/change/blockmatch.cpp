#include "blockmatch.h"

#include "guard.h"
#include "hostpath.h"
#include "refusals.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace changer {

namespace {

constexpr std::size_t kSnippetBuffer = 32 * 1024;  // every option of a block is open at once

// A line's digest: the pass's block digest of it alone, given in pieces.
using LineDigest = BlockDigest;

std::uint64_t digestOf(LineReader& reader, std::string_view first) {
    LineDigest digest;
    digest.add(first);
    while (reader.partial()) digest.add(reader.more());
    return digest.value();
}

// One option's block, read alongside the settings file's block a line at a time. Line i of the
// file is held against line i of the option (as many lines), against line i - 1 (a line added
// at the first difference) and against line i + 1 (a line removed there); a line of each side
// is kept as its digest, so memory does not grow with the lines.
struct Candidate {
    const char* file = nullptr;  // its snippet, as the tables write it
    std::unique_ptr<FileSource> source;
    std::unique_ptr<LineReader> reader;
    bool usable = false;  // its marker was found and its lines have not run out
    std::size_t diffs = 0, firstDiff = 0;  // by line of the block, from 1
    bool addedFits = true, removedFits = true;
    std::uint64_t previous = 0;  // the digest of its line before the current one

    // Step `i` of a block of `length` lines: `file` is the digest of the file's line i, and
    // `fileBefore` that of line i - 1. Step length + 1 has only the file's line.
    void step(std::size_t i, std::size_t length, std::uint64_t file, std::uint64_t fileBefore) {
        if (!usable) return;
        const bool shifted = firstDiff != 0 && firstDiff < i;
        if (shifted && file != previous) addedFits = false;
        if (i > length) return;
        std::string_view line;
        std::uint64_t own = 0;
        if (i == 1) {
            own = file;  // the marker line, which both sides start at
        } else if (reader->next(line)) {
            own = digestOf(*reader, line);
        } else {
            usable = false;
            return;
        }
        if (shifted && fileBefore != own) removedFits = false;
        if (file != own && diffs++ == 0) firstDiff = i;
        previous = own;
    }
};

// A row's block: where it starts and how far it has been read.
struct Watch {
    std::size_t row = 0, length = 0;
    std::string_view marker;
    enum { NotSeen, Open, Done } state = NotSeen;
    std::size_t step = 0;         // the block's lines read, the marker's included
    std::uint64_t lastLine = 0;   // the digest of the file's line before
    std::vector<Candidate> options;
};

class Matcher {
public:
    Matcher(const Tool& tool, ByteSource& settings) : tool_(tool), settings_(settings), root_(whereItLeads(".")) {}

    BlockMatches run() {
        matches_.blocks.resize(tool_.spliced.blocks.size());
        for (std::size_t r = 0; r < tool_.spliced.blocks.size(); ++r) watches_.push_back(watch(r));
        scan();
        for (Watch& w : watches_) finish(w);
        std::stable_sort(troubles_.begin(), troubles_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& t : troubles_) matches_.snippets.push_back(t.second);
        return std::move(matches_);
    }

private:
    Watch watch(std::size_t r) {
        const BlockSpec& block = tool_.spliced.blocks[r];
        Watch w;
        w.row = r;
        w.length = block.length;
        w.marker = block.marker;
        return w;
    }

    // The snippets of `w`'s options are opened when its marker line is met and closed when its
    // block has been read: only the blocks being read hold files and buffers, however many
    // blocks and options the tool has.
    void openOptions(Watch& w) {
        const BlockSpec& block = tool_.spliced.blocks[w.row];
        const auto& options = tool_.groups[block.group].options;
        for (std::size_t o = 0; o < options.size(); ++o) {
            const Option& option = options[o];
            Candidate c;
            c.file = option.snippet;
            IoFailure why;
            c.source = openInsideFolder(option.snippet, root_, why);
            if (!c.source) {
                trouble(option.snippet, Order{w.row, o}, why, {});
            } else {
                c.reader = std::make_unique<LineReader>(*c.source, kSnippetBuffer);
                std::string_view line;
                while (!c.usable && c.reader->next(line)) c.usable = !c.reader->partial() && line == block.marker;
            }
            w.options.push_back(std::move(c));
        }
    }

    void closeOptions(Watch& w) {
        for (std::size_t o = 0; o < w.options.size(); ++o) {
            Candidate& c = w.options[o];
            if (c.reader && c.reader->failed()) trouble(c.file, Order{w.row, o}, {}, c.reader->failure());
            c.reader.reset();
            c.source.reset();
        }
    }

    // Troubles are said in the order of the tool's blocks and options, whichever block the
    // file showed first.
    using Order = std::pair<std::size_t, std::size_t>;  // row, option

    void trouble(const char* file, Order at, const IoFailure& open, const ReadFailure& read) {
        for (std::size_t i = 0; i < troubles_.size(); ++i) {
            if (troubles_[i].second.file != file) continue;
            if (at < troubles_[i].first) troubles_[i].first = at;
            return;
        }
        troubles_.push_back({at, {file, open, read}});
    }

    void scan() {
        LineReader reader(settings_);
        bool starts[256] = {};  // the first bytes of the markers: no other line can start a block
        for (const Watch& w : watches_)
            if (!w.marker.empty()) starts[static_cast<unsigned char>(w.marker[0])] = true;
        std::size_t notSeen = watches_.size(), open = 0, number = 0;
        std::string_view line;
        while (notSeen > 0 || open > 0) {
            if (open == 0) {
                // Between blocks, the lines that cannot be a marker pass in bulk.
                const std::string_view run = reader.bufferedLines();
                std::size_t passed = 0;
                while (passed < run.size() && !starts[static_cast<unsigned char>(run[passed])])
                    passed = run.find('\n', passed) + 1, ++number;
                if (passed > 0) {
                    reader.consume(passed);
                    continue;
                }
            }
            if (!reader.next(line)) break;
            ++number;
            const bool whole = !reader.partial();
            const std::string_view text = line;
            std::uint64_t digest = 0;
            bool digested = false;
            const auto lineDigest = [&] {
                if (!digested) digest = digestOf(reader, text), digested = true;
                return digest;
            };
            for (Watch& w : watches_) {
                if (w.state == Watch::Open) {
                    advance(w, lineDigest());
                    if (w.state == Watch::Done) --open, closeOptions(w);
                } else if (w.state == Watch::NotSeen && whole && text == w.marker) {
                    --notSeen;
                    matches_.blocks[w.row].line = number;
                    w.state = Watch::Open;
                    ++open;
                    openOptions(w);
                    advance(w, lineDigest());
                    if (w.state == Watch::Done) --open, closeOptions(w);
                }
            }
            if (!digested)
                while (reader.partial()) reader.more();
        }
        matches_.settingsFailure = reader.failure();
    }

    // The next line of `w`'s block, and the one after it (for a line added by hand).
    static void advance(Watch& w, std::uint64_t digest) {
        ++w.step;
        for (Candidate& c : w.options) c.step(w.step, w.length, digest, w.lastLine);
        w.lastLine = digest;
        if (w.step == w.length + 1) w.state = Watch::Done;
    }

    void finish(Watch& w) {
        BlockHolding& holding = matches_.blocks[w.row];
        // A block never met still names the snippets that would not open.
        if (w.state == Watch::NotSeen) openOptions(w);
        closeOptions(w);
        if (w.step < w.length) return;  // the file ends inside the block
        const bool lineAfter = w.step > w.length;  // the file goes on after the block
        const HandEdit* best = nullptr;
        HandEdit edits[3];  // the first option with a line added, with one removed, the fewest changed
        for (std::size_t o = 0; o < w.options.size(); ++o) {
            const Candidate& c = w.options[o];
            if (!c.usable) continue;
            if (c.diffs == 0) {
                holding.options.push_back(o);
                continue;
            }
            const std::size_t at = holding.line + c.firstDiff - 1;
            if (lineAfter && c.addedFits && edits[0].kind == HandEdit::None) edits[0] = {HandEdit::LineAdded, o, at, 0};
            // A different last line is a changed line as much as a removed one: said as changed.
            if (c.removedFits && c.firstDiff < w.length && edits[1].kind == HandEdit::None)
                edits[1] = {HandEdit::LineRemoved, o, at, 0};
            if (edits[2].kind == HandEdit::None || c.diffs < edits[2].changed) edits[2] = {HandEdit::LinesChanged, o, at, c.diffs};
        }
        for (const HandEdit& edit : edits)
            if (!best && edit.kind != HandEdit::None) best = &edit;
        if (holding.options.empty() && best) holding.edit = *best;
        if (holding.edit.kind == HandEdit::LinesChanged && holding.edit.changed == 1 &&
            holding.edit.line == holding.line + w.length - 1)
            holding.edit.kind = HandEdit::LastLineDiffers;
    }

    const Tool& tool_;
    ByteSource& settings_;
    const std::string root_;  // the add-on's folder, where every snippet must lead
    std::vector<Watch> watches_;
    BlockMatches matches_;
    std::vector<std::pair<Order, SnippetTrouble>> troubles_;  // sorted by Order at the end
};

}  // namespace

BlockMatches matchBlocks(const Tool& tool, ByteSource& settings) { return Matcher(tool, settings).run(); }

namespace {

// The digest of an option's block as the pass writes it: from its snippet's first marker line,
// `length` lines. False when the snippet has no such block or cannot be read whole that far.
bool optionBlock(const char* snippet, const BlockSpec& block, const std::string& root, std::uint64_t& digest) {
    IoFailure why;
    const std::unique_ptr<FileSource> source = openInsideFolder(snippet, root, why);
    if (!source) return false;
    LineReader reader(*source, kSnippetBuffer);
    std::string_view line;
    bool atMarker = false;
    while (!atMarker && reader.next(line)) atMarker = !reader.partial() && line == block.marker;
    if (!atMarker) return false;
    BlockDigest lines;
    for (std::size_t i = 0; i < block.length; ++i) {
        if (i > 0 && !reader.next(line)) return false;
        lines.add(line);
        while (reader.partial()) lines.add(reader.more());
        lines.endLine();
    }
    digest = lines.value();
    return !reader.failed();
}

}  // namespace

bool everyBlockHeldAnOption(const Tool& tool, const SpliceOutcome& outcome, const std::vector<std::size_t>& likely) {
    const auto& blocks = tool.spliced.blocks;
    // Where the pass saw every marker line as the start of its own row's block, the first such
    // line of each row is the block it replaced first.
    if (!outcome.passedOver.empty() || !outcome.inside.empty() || outcome.blockRanPastBackup || outcome.backupFailure ||
        outcome.rows.size() != blocks.size())
        return false;
    for (std::size_t r = 0; r < blocks.size(); ++r)
        for (std::size_t q = r + 1; q < blocks.size(); ++q)
            if (blocks[r].marker == blocks[q].marker) return false;
    std::string root;
    for (std::size_t r = 0; r < blocks.size(); ++r) {
        const RowOutcome& row = outcome.rows[r];
        if (row.blocks == 0 || blocks[r].length == 0) return false;
        // The block it wrote is the chosen option's: a block that held it needs no snippet read.
        if (row.wroteFromSnippet && row.wrote == row.replaced) continue;
        if (root.empty()) root = whereItLeads(".");
        const std::size_t group = blocks[r].group;
        const auto& options = tool.groups[group].options;
        const std::size_t first = group < likely.size() && likely[group] < options.size() ? likely[group] : 0;
        bool held = false;
        for (std::size_t i = 0; i < options.size() && !held; ++i) {
            std::uint64_t digest = 0;
            const Option& option = options[(first + i) % options.size()];
            held = optionBlock(option.snippet, blocks[r], root, digest) && digest == row.replaced;
        }
        if (!held) return false;
    }
    return true;
}

std::string handEditText(const Tool& tool, std::size_t row, const BlockHolding& holding) {
    const HandEdit& edit = holding.edit;
    if (edit.kind == HandEdit::None) return "";
    const BlockSpec& block = tool.spliced.blocks[row];
    const std::string option = "option " + std::string(tool.groups[block.group].options[edit.option].label);
    const std::string replaced = "an install replaces " + std::to_string(block.length) + " lines from line " +
                                 std::to_string(holding.line);
    switch (edit.kind) {
    case HandEdit::LineAdded:
        return "a line was added here to the block of " + option + ": " + replaced + " and leaves line " +
               std::to_string(holding.line + block.length) + " behind the block";
    case HandEdit::LineRemoved:
        return "a line of the block of " + option + " is missing here: " + replaced + " and takes line " +
               std::to_string(holding.line + block.length - 1) + ", the first after the block, with them";
    case HandEdit::LinesChanged:
        return edit.changed == 1 ? "this line differs from the block of " + option
                                 : std::to_string(edit.changed) + " lines differ from the block of " + option +
                                       ", the first here";
    case HandEdit::LastLineDiffers:
        return "the block's last line differs from the block of " + option + "; if a line of the block was removed, " +
               replaced + " and takes this line, the first after the block, with them";
    case HandEdit::None: break;
    }
    return "";
}

}  // namespace changer

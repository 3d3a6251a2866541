#include "check.h"

#include "blockmatch.h"
#include "guard.h"
#include "install.h"
#include "json.h"
#include "picture.h"
#include "outside.h"
#include "tablefiles.h"

#include <algorithm>
#include <set>
#include <utility>

namespace changer {

const char* const kUtf8MarkText = "the line starts with a UTF-8 byte-order mark (EF BB BF): save without BOM";

namespace {

struct SnippetBlock {
    std::string_view marker;
    std::size_t length;
    std::size_t line = 0;   // where its marker is, from 1; 0 while not found
    std::size_t lines = 0;  // lines from the marker on, counted up to `length`
    bool afterUtf8Mark = false;  // the first line is the marker after a UTF-8 byte-order mark
    std::size_t nearLine = 0;    // the first line that nearly is the marker, while none is it
    std::string nearHint = {};   // how that line differs from it
    // Lines past the end of the block, up to the next block's marker line or the end of the
    // file, blank ones at its end aside: the block as the snippet has it runs on to them.
    std::size_t pastFirst = 0, pastLast = 0;
};

bool isBlankLine(const LineReader& reader, std::string_view line) {
    return !reader.partial() && line.find_first_not_of(" \t\r") == std::string_view::npos;
}

class Checker {
public:
    explicit Checker(const Addon& addon) : addon_(addon) {}

    CheckResult run() {
        splicedFiles();
        handEdits();
        for (const TableFile& file : tableFiles(addon_.tools)) {
            switch (file.kind) {
            case TableFile::Placeholder:
            case TableFile::Preview: picture(file.path); break;
            case TableFile::Snippet: snippet(file); break;
            case TableFile::Variant: wholeFile(file.path, false, true, file.tool->wholeFile->file); break;
            }
        }
        // A missing file to replace whole is no problem: the install makes it from a variant.
        for (const Tool* tool : addon_.tools)
            if (tool->wholeFile) wholeFile(tool->wholeFile->file, true, false);
        targets();
        outsideChanges();
        for (const Tool* tool : addon_.tools) checkLanguages(*tool, result_.notes);
        result_.filesChecked = files_.size();
        return std::move(result_);
    }

private:
    void add(std::string_view file, std::size_t line, std::string message) {
        result_.problems.push_back({std::string(file), line, std::move(message)});
    }

    void note(std::string_view file, std::size_t line, std::string message) {
        result_.notes.push_back({std::string(file), line, std::move(message)});
    }

    // Once per file, instead of a missing marker for each of its blocks.
    void utf16(std::string_view file) {
        if (utf16_.insert(fileKey(file)).second) add(file, 0, utf16Text());
    }

    // A settings file changed since our last command wrote it changes no install, but a restore
    // keeps it; a record of the last change that cannot be followed refuses every restore.
    void outsideChanges() {
        std::vector<Problem> problems;
        for (const std::string& file : changedFromOutside(addon_.tools, problems))
            note(file, 0, std::string(kChangedOutsideText) +
                              ": 'changer restore' puts no backup over it, and the next install keeps it as the new original");
        // One line for the record: a record already refused as a target says enough.
        const auto named = std::any_of(result_.problems.begin(), result_.problems.end(),
                                       [](const CheckProblem& p) { return p.file == kLastChangeFile; });
        for (const Problem& problem : problems)
            if (problem.file == kLastChangeFile && !named) add(problem.file, problem.line, problem.message);
    }

    // Whether `file` is looked at for the first time.
    bool first(std::string_view file) { return files_.insert(fileKey(file)).second; }

    // Opens `file`, reporting (once) why it cannot be.
    OpenFile open(std::string_view file, bool missingIsFine = false) {
        const bool firstLook = first(file);
        OpenFile opened = openTableFile(file);
        // Behind a link out of the folder: the install's own refusal of it says why, in its words.
        if (opened.leadsOut) return opened;
        if (!opened) unopened_.insert(fileKey(file));
        if (!opened && firstLook && !(missingIsFine && opened.why.fault == Fault::NotFound))
            add(file, 0, failureText(opened.why));
        return opened;
    }

    void readFailure(std::string_view file, const LineReader& reader) {
        if (reader.failed() && failedReads_.insert(fileKey(file)).second)
            result_.problems.push_back(readProblem(file, reader.failure()));
    }

    void splicedFiles() {
        std::vector<std::pair<const char*, std::vector<const Tool*>>> files;
        for (const Tool* tool : addon_.tools) {
            auto same = [&](const auto& entry) { return fileKey(entry.first) == fileKey(tool->spliced.file); };
            auto it = std::find_if(files.begin(), files.end(), same);
            if (it == files.end()) files.push_back({tool->spliced.file, {tool}});
            else it->second.push_back(tool);
        }
        for (const auto& [file, tools] : files) {
            first(file);
            const OpenFile opened = openTableFile(file);
            // Behind a link out of the folder: the install's refusal to write it says why.
            if (opened.leadsOut) continue;
            if (!opened) unopened_.insert(fileKey(file));
            checkSplicedFile(file, tools, result_.problems);
        }
    }

    // A block that a line added or removed by hand has shifted: an install keeps the block's
    // length, so it would leave a line of the block behind it or take the line after it.
    void handEdits() {
        for (const Tool* tool : addon_.tools) {
            OpenFile opened = openTableFile(tool->spliced.file);
            if (!opened) continue;  // said by the settings file's own checks
            const BlockMatches matches = matchBlocks(*tool, *opened.source);
            for (std::size_t r = 0; r < matches.blocks.size(); ++r) {
                const BlockHolding& holding = matches.blocks[r];
                if (!holding.options.empty() || !mayShiftLines(holding.edit)) continue;
                // A changed last line is as likely as a removed one: worth a note, not a problem.
                const auto say = shiftsLines(holding.edit) ? &Checker::add : &Checker::note;
                (this->*say)(tool->spliced.file, holding.edit.line,
                    "the " + std::string(tool->groups[tool->spliced.blocks[r].group].key) + " block holds no option: " +
                        handEditText(*tool, r, holding));
            }
        }
    }

    // The files the installs write, checked by the install's own code; a file that cannot be
    // opened is said once already, and the install stops there.
    void targets() {
        std::set<std::string> said;
        for (const Tool* tool : addon_.tools) {
            for (const Problem& refusal : targetProblems(*tool, addon_.neighbours)) {
                if (unopened_.count(fileKey(refusal.file))) continue;
                CheckProblem problem{refusal.file, refusal.line, refusal.message};
                if (said.insert(formatProblem(problem)).second) result_.problems.push_back(std::move(problem));
            }
        }
    }

    // The blocks the option's group fills from its snippet, read in one pass to its end (data
    // after a 0x1A anywhere in it makes the install refuse).
    void snippet(const TableFile& file) {
        std::vector<SnippetBlock> blocks;
        for (const BlockSpec& block : file.tool->spliced.blocks)
            if (block.group == file.group && snippetBlocks_.emplace(fileKey(file.path), block.marker).second)
                blocks.push_back({block.marker, block.length});
        if (blocks.empty()) return;
        OpenFile opened = open(file.path);
        if (!opened) return;
        LineReader reader(*opened.source, kSmallLineBuffer);
        std::string_view line;
        SnippetBlock* latest = nullptr;  // the block whose marker line came last
        for (std::size_t number = 1; reader.next(line); ++number) {
            if (number == 1 && startsAsUtf16(line)) return utf16(file.path);
            bool inBlock = false;
            for (SnippetBlock& block : blocks) {
                if (block.line != 0 && block.lines < block.length) {
                    ++block.lines;
                } else if (block.line == 0 && isLine(reader, line, block.marker)) {
                    block.line = number, block.lines = 1;
                    latest = &block;
                } else {
                    if (number == 1 && !reader.partial() && line.substr(0, kUtf8Mark.size()) == kUtf8Mark &&
                        line.substr(kUtf8Mark.size()) == block.marker)
                        block.afterUtf8Mark = true;
                    else if (block.line == 0 && block.nearLine == 0 && !reader.partial())
                        nearMarker(blocks, block, line, number);
                    continue;
                }
                inBlock = true;
            }
            if (inBlock || !latest || isBlankLine(reader, line)) continue;
            if (latest->pastFirst == 0) latest->pastFirst = number;
            latest->pastLast = number;
        }
        readFailure(file.path, reader);
        for (const SnippetBlock& block : blocks)
            if (block.pastFirst != 0) longerBlock(file.path, block);
        for (const SnippetBlock& block : blocks) {
            if (block.line == 0 && block.afterUtf8Mark)
                add(file.path, 1, "no line " + quoted(block.marker) + ": " + kUtf8MarkText);
            else if (block.line == 0 && block.nearLine != 0)
                add(file.path, block.nearLine, "no line " + quoted(block.marker) + ": " + block.nearHint);
            else if (block.line == 0)
                add(file.path, 0, "no line " + quoted(block.marker));
            else if (block.lines < block.length)
                add(file.path, block.line,
                    "only " + std::to_string(block.lines) + " lines from " + quoted(block.marker) +
                        " on; the block needs " + std::to_string(block.length));
        }
    }

    // A snippet's block that runs on past its length. A tool file's author gives each block its
    // lines, which may be one short: an install would then copy only the first ones and leave the
    // old block's last lines in the settings file. The built-in tools' lengths are the add-on's.
    void longerBlock(const std::string& file, const SnippetBlock& block) {
        const std::size_t first = block.pastFirst, last = block.pastLast;
        const std::string lines = first == last ? "line " + std::to_string(first)
                                                : "lines " + std::to_string(first) + " to " + std::to_string(last);
        if (!addon_.toolFile)
            return note(file, first, lines + (first == last ? " follows" : " follow") + " the block of " +
                                         quoted(block.marker) + ": an install never copies " + (first == last ? "it" : "them"));
        const std::string held = std::to_string(last - block.line + 1), given = std::to_string(block.length);
        add(file, first, "the block of " + quoted(block.marker) + " holds " + held + " lines here (to line " +
                             std::to_string(last) + "), more than its lines = " + given + ": an install would copy only the first " +
                             given + "; make it lines = " + held + ", or remove " + lines);
    }

    // Whether `line` nearly is `block`'s marker (and none of the snippet's other markers).
    static void nearMarker(const std::vector<SnippetBlock>& blocks, SnippetBlock& block, std::string_view line,
                           std::size_t number) {
        std::vector<std::string_view> others;
        for (const SnippetBlock& other : blocks)
            if (&other != &block) others.push_back(other.marker);
        std::optional<std::string> hint = markerNearMiss(line, block.marker, others);
        if (!hint) return;
        block.nearLine = number;
        block.nearHint = std::move(*hint);
    }

    // A variant, or the file the variants replace: read to its end, as the install copies it.
    // `lineByLine`: the install copies its lines (a variant), which UTF-16 text does not have.
    // `into`: the file a variant replaces, where a byte-order mark on its first line would land.
    void wholeFile(const char* file, bool missingIsFine, bool lineByLine = true, const char* into = nullptr) {
        if (files_.count(fileKey(file))) return;
        OpenFile opened = open(file, missingIsFine);
        if (!opened) return;
        LineReader reader(*opened.source);
        std::string_view line;
        for (bool firstLine = true;; firstLine = false) {
            const std::string_view run = reader.bufferedLines();
            if (!run.empty()) reader.consume(run.size());
            else if (!reader.next(line)) break;
            else if (firstLine && lineByLine && startsAsUtf16(line)) return utf16(file);
            else if (firstLine && into && line.substr(0, kUtf8Mark.size()) == kUtf8Mark)
                note(file, 1,
                     std::string("the line starts with a UTF-8 byte-order mark (EF BB BF), which the install copies into ") +
                         into + ", where a program that reads it may not know the line: save without BOM");
        }
        readFailure(file, reader);
    }

    void picture(const char* file) {
        if (!first(file)) return;
        IoFailure why;
        if (!mayRead(file, why)) {  // said here, so not again among the install's own refusals
            unopened_.insert(fileKey(file));
            return add(file, 0, failureText(why));
        }
        std::string problem = pictureProblem(file, addon_.toolFile ? PictureWindow::Generic : PictureWindow::BuiltIn);
        if (!problem.empty()) add(file, 0, std::move(problem));
    }

    const Addon& addon_;
    std::set<std::string> files_;  // every file looked at, each reported on once
    std::set<std::string> failedReads_;
    std::set<std::string> unopened_;
    std::set<std::string> utf16_;
    std::set<std::pair<std::string, std::string_view>> snippetBlocks_;
    CheckResult result_;
};

}  // namespace

CheckResult checkAddon(const Addon& addon) { return Checker(addon).run(); }

std::string checkText(const CheckResult& result) {
    std::string text;
    for (const CheckProblem& problem : result.problems) text += formatProblem(problem) + "\n";
    for (const CheckProblem& note : result.notes) text += formatProblem({note.file, note.line, "note: " + note.message}) + "\n";
    const std::size_t count = result.problems.size(), notes = result.notes.size();
    text += (count == 0 ? std::string("no problems") : std::to_string(count) + (count == 1 ? " problem" : " problems")) +
            (notes == 0 ? "" : ", " + std::to_string(notes) + (notes == 1 ? " note" : " notes")) + ", " +
            std::to_string(result.filesChecked) + " files checked\n";
    return text;
}

int runCheck(const Addon& addon, bool json, std::FILE* out) {
    const CheckResult result = checkAddon(addon);
    std::fputs((json ? checkJson(result) : checkText(result)).c_str(), out);
    return result.problems.empty() ? 0 : 1;
}

}  // namespace changer

#include "install.h"

#include "files.h"
#include "hostpath.h"
#include "refusals.h"
#include "splice.h"
#include "tablefiles.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace changer {

namespace {

void (*g_beforeMove)(std::size_t) = nullptr;

// A file the install reads, open from the start so that nothing is written unless every input
// is there.
struct Input {
    const char* file = nullptr;  // as the tables write it
    std::unique_ptr<FileSource> source;
};

// A file the install writes: its new content waits in a temporary file until every file is
// ready.
struct Output {
    const char* file;
    const char* copyOf;  // a backup's original, else null
    std::unique_ptr<ReplacementFile> replacement;
};

class Transaction {
public:
    Transaction(const Tool& tool, const int* felni, const InstallOptions& options, InstallReport& report)
        : tool_(tool), choices_(felni, felni + tool.groups.size()), felni_(choices_.data()), options_(options),
          report_(report) {}

    void run() {
        if (!options_.fillChoices && !checkChoices(tool_, felni_, report_)) return;
        FolderLock lock;
        IoFailure why;
        if (!lock.acquire(options_.lockWait, why))
            return problem(why.fault, why.fault == Fault::Busy ? "" : ".", 0, faultText(why.fault, why.detail));
        if (options_.fillChoices) {
            if (!options_.fillChoices(choices_, report_)) return;
            choices_.resize(tool_.groups.size());
            felni_ = choices_.data();
            if (!checkChoices(tool_, felni_, report_)) return;
        }
        if (!openInputs() || !checkTargets() || !prepare()) return;
        // Windows will not move a file over one that is still open, ours included.
        closeInputs();
        if (options_.dryRun) {
            for (const std::string& leftover : leftovers()) report_.notes.push_back("would remove " + leftover + kLeftBy);
            return keepPrepared();
        }
        if (moveIntoPlace()) removeLeftovers();
    }

private:
    void problem(Fault fault, const char* file, std::size_t line, std::string message) {
        report_.problems.push_back({fault, file ? file : "", line, std::move(message)});
    }

    void ioProblem(const char* file, const IoFailure& why) { problem(why.fault, file, 0, faultText(why.fault, why.detail)); }

    // A read that stopped early, with the line where data after a 0x1A would be lost.
    void readProblem(const char* file, const std::string& readFrom, const ReadFailure& failure) {
        if (failure.kind == ReadFailure::Io) return problem(Fault::NotReadable, file, 0, faultText(Fault::NotReadable, failure.detail));
        problem(Fault::DataAfterEndMark, file, lineOf(readFrom, failure.offset), dataAfterEndMark(failure.offset));
    }

    static std::size_t lineOf(const std::string& hostFile, std::uint64_t offset) {
        IoFailure ignored;
        auto source = FileSource::open(hostFile, ignored);
        return source ? lineAtOffset(*source, offset) : 0;
    }

    Input open(const char* file) {
        IoFailure why;
        Input input{file, FileSource::open(hostPath(file), why)};
        if (!input.source) ioProblem(file, why);
        return input;
    }

    bool openInputs() {
        settings_ = open(tool_.spliced.file);
        for (const BlockSpec& block : tool_.spliced.blocks)
            snippets_.push_back(open(tool_.groups[block.group].options[felni_[block.group] - 1].snippet));
        if (const WholeFile* whole = tool_.wholeFile) {
            IoFailure why;
            if (regularFileExists(hostPath(whole->file), why)) {
                current_ = open(whole->file);
            } else if (why.fault == Fault::NotFound) {
                report_.notes.push_back("no backup of " + std::string(whole->file) + " was made: there was no such file");
            } else {
                ioProblem(whole->file, why);
            }
            if (const Variant* variant = chosenVariant(*whole, felni_))
                variant_ = open(variant->file);
            else
                problem(Fault::NotFound, whole->file, 0, "has no variant for these choices");
        }
        return report_.ok();
    }

    // Every file to write, in the order of the moves: backups first.
    std::vector<Output> outputs() const {
        std::vector<Output> list;
        list.push_back({tool_.spliced.backup, tool_.spliced.file, nullptr});
        const WholeFile* whole = tool_.wholeFile;
        if (whole && current_.source) list.push_back({whole->backup, whole->file, nullptr});
        list.push_back({tool_.spliced.file, nullptr, nullptr});
        if (whole) list.push_back({whole->file, nullptr, nullptr});
        return list;
    }

    void closeInputs() {
        settings_.source.reset();
        current_.source.reset();
        variant_.source.reset();
        for (Input& snippet : snippets_) snippet.source.reset();
    }

    // Reports every target that cannot be replaced before anything is written.
    bool checkTargets() {
        const std::vector<Output> list = outputs();
        for (std::size_t i = 0; i < list.size(); ++i) {
            IoFailure why;
            if (!checkReplaceable(hostPath(list[i].file), why)) ioProblem(list[i].file, why);
            // A backup linked to its own original would take the new content and lose the old.
            for (std::size_t k = 0; k < i; ++k)
                if (sameFile(hostPath(list[k].file), hostPath(list[i].file)))
                    problem(Fault::NotWritable, list[i].file, 0,
                            faultText(Fault::NotWritable, "it is the same file as " + std::string(list[k].file)));
            checkLinks(list[i].file);
        }
        return report_.ok();
    }

    // No link may make a file the tables name one of the install's targets: a target linked to
    // a snippet, variant or picture (of any tool in the folder) would overwrite it, and such a
    // file linked to a target would take the target's new content.
    void checkLinks(const char* target) {
        const std::string host = hostPath(target);
        const bool throughTarget = replacesThroughLink(host);
        std::vector<const Tool*> tools = options_.neighbours;
        if (std::find(tools.begin(), tools.end(), &tool_) == tools.end()) tools.push_back(&tool_);
        for (const TableFile& named : tableFiles(tools)) {
            const std::string namedHost = hostPath(named.path);
            if ((throughTarget || isLink(namedHost)) && sameFile(namedHost, host)) {
                problem(Fault::NotWritable, target, 0,
                        faultText(Fault::NotWritable, "it is the same file as " + std::string(named.path) + ", through a link"));
                return;
            }
        }
    }

    ReplacementFile* begin(Output& output) {
        output.replacement = std::make_unique<ReplacementFile>();
        IoFailure why;
        if (output.replacement->open(hostPath(output.file), why, temp_ ? temp_->path() : "",
                                     output.copyOf ? hostPath(output.copyOf) : ""))
            return output.replacement.get();
        ioProblem(output.file, why);
        return nullptr;
    }

    bool end(Output& output, bool written) {
        IoFailure why;
        if (!written) why = output.replacement->failure();
        if (written && output.replacement->finish(why)) return true;
        ioProblem(output.file, why);
        return false;
    }

    bool copy(Output& output, Input& input) {
        ReplacementFile* replacement = begin(output);
        if (!replacement) return false;
        const CopyOutcome copied = copyLines(*input.source, *replacement);
        if (copied.failure) readProblem(input.file, hostPath(input.file), copied.failure);
        return end(output, copied.written) && !copied.failure;
    }

    bool spliceSettings(Output& output, const Output& backup) {
        ReplacementFile* replacement = begin(output);
        if (!replacement) return false;
        IoFailure why;
        const std::string backupPath = backup.replacement->tempPath();
        auto backupSource = FileSource::open(backupPath, why);
        if (!backupSource) {
            ioProblem(backup.file, why);
            return false;
        }
        std::vector<SpliceRow> rows;
        for (std::size_t i = 0; i < snippets_.size(); ++i) {
            const BlockSpec& block = tool_.spliced.blocks[i];
            rows.push_back({block.marker, block.length, snippets_[i].source.get()});
        }
        const SpliceOutcome outcome = splice(*backupSource, *replacement, rows);
        if (outcome.backupFailure) readProblem(backup.file, backupPath, outcome.backupFailure);
        checkSplice(outcome, backupPath);
        return end(output, outcome.written) && report_.ok();
    }

    // Every chosen block replaced, from a snippet that fills it: anything less is refused.
    void checkSplice(const SpliceOutcome& outcome, const std::string& backupPath) {
        const char* settings = tool_.spliced.file;
        for (std::size_t r = 0; r < outcome.rows.size(); ++r) {
            const RowOutcome& row = outcome.rows[r];
            const BlockSpec& block = tool_.spliced.blocks[r];
            const Input& snippet = snippets_[r];
            if (row.snippetFailure) readProblem(snippet.file, hostPath(snippet.file), row.snippetFailure);
            if (!row.snippetHasMarker)
                problem(Fault::SnippetEnded, snippet.file, 0, "has no line " + quoted(block.marker));
            else if (row.ranPastEnd)
                problem(Fault::SnippetEnded, snippet.file, 0,
                        "has fewer than " + std::to_string(block.length) + " lines from " + quoted(block.marker) +
                            " for each such block of " + settings);
        }
        for (const MarkerSighting& seen : outcome.passedOver)
            problem(Fault::MarkerPassedOver, settings, lineOf(backupPath, seen.offset), markerPassedOver(tool_, seen));
        for (std::size_t r = 0; r < outcome.rows.size(); ++r) {
            if (outcome.rows[r].blocks > 0) continue;
            bool passedOver = false;
            for (const MarkerSighting& seen : outcome.passedOver) passedOver = passedOver || seen.row == r;
            if (passedOver) continue;
            std::string message = noMarkerLine(tool_, r);
            std::size_t line = 0;
            for (const MarkerSighting& seen : outcome.inside) {
                if (seen.row != r || line != 0) continue;
                line = lineOf(backupPath, seen.offset);
                message = markerOnlyInside(tool_, seen);
            }
            problem(Fault::MarkerMissing, settings, line, message);
        }
    }

    // Writes every new file beside its target (or into the dry run's folder), flushed to disk.
    bool prepare() {
        if (options_.dryRun) {
            temp_ = std::make_shared<TempFolder>();
            if (temp_->path().empty()) {
                problem(Fault::NotWritable, "", 0, "no temporary folder for the dry run could be made");
                return false;
            }
        }
        prepared_ = outputs();
        Output* mainBackup = &prepared_[0];
        if (!copy(*mainBackup, settings_)) return false;
        std::size_t next = 1;
        if (tool_.wholeFile && current_.source && !copy(prepared_[next++], current_)) return false;
        if (!spliceSettings(prepared_[next++], *mainBackup)) return false;
        if (tool_.wholeFile && !copy(prepared_[next++], variant_)) return false;
        return true;
    }

    void keepPrepared() {
        for (const Output& output : prepared_) {
            report_.prepared.push_back({output.file, hostPath(output.file), output.replacement->tempPath(),
                                        output.copyOf ? output.copyOf : ""});
            report_.written.push_back(output.file);
        }
        // The files stay in the temporary folder, which goes when the report's last copy does.
        for (Output& output : prepared_) output.replacement->release();
        report_.preparedStorage = temp_;
    }

    bool moveIntoPlace() {
        for (std::size_t i = 0; i < prepared_.size(); ++i) {
            IoFailure why;
            if (g_beforeMove) g_beforeMove(i);
            if (prepared_[i].replacement->commit(why)) {
                report_.written.push_back(prepared_[i].file);
                continue;
            }
            ioProblem(prepared_[i].file, why);
            for (std::size_t k = i; k < prepared_.size(); ++k) report_.kept.push_back(prepared_[k].file);
            return false;
        }
        return true;
    }

    // Temporary files that a killed install left beside our targets. Only a complete install
    // removes them, so a refused one still leaves every byte of the folder as it was.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const Output& output : prepared_)
            for (std::string& path : leftoverReplacements(hostPath(output.file), kLeftoverAge))
                if (std::find(found.begin(), found.end(), path) == found.end()) found.push_back(std::move(path));
        return found;
    }

    void removeLeftovers() {
        for (const std::string& leftover : leftovers()) {
            IoFailure why;
            report_.notes.push_back(removeFile(leftover, why) ? "removed " + leftover + kLeftBy
                                                              : "could not remove " + leftover + kLeftBy + ": " + why.detail);
        }
    }

    static constexpr char kLeftBy[] = ", left by an install that was interrupted";
    // Older than any install takes, so that it cannot be the file of one running now.
    static constexpr std::chrono::seconds kLeftoverAge{10 * 60};

public:
    const std::vector<int>& choices() const { return choices_; }

private:
    const Tool& tool_;
    std::vector<int> choices_;
    const int* felni_;
    const InstallOptions& options_;
    InstallReport& report_;
    Input settings_, current_, variant_;
    std::vector<Input> snippets_;
    std::shared_ptr<TempFolder> temp_;
    std::vector<Output> prepared_;
};

}  // namespace

InstallReport install(const Tool& tool, const int* felni, const InstallOptions& options, std::vector<int>* chosen) {
    InstallReport report;
    Transaction transaction(tool, felni, options, report);
    transaction.run();
    if (chosen) *chosen = transaction.choices();
    return report;
}

void setBeforeMoveHook(void (*hook)(std::size_t move)) { g_beforeMove = hook; }

bool checkChoices(const Tool& tool, const int* felni, InstallReport& report) {
    bool ok = true;
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        const Group& group = tool.groups[g];
        if (felni[g] >= 1 && static_cast<std::size_t>(felni[g]) <= group.options.size()) continue;
        report.problems.push_back({Fault::BadChoice, group.label, 0,
                                   faultText(Fault::BadChoice, "value " + std::to_string(felni[g]) + " of 1 to " +
                                                                   std::to_string(group.options.size()))});
        ok = false;
    }
    return ok;
}

const Variant* chosenVariant(const WholeFile& file, const int* felni) {
    for (const Variant& variant : file.variants) {
        bool chosen = true;
        for (std::size_t i = 0; i < file.choosers.size(); ++i)
            chosen = chosen && (variant.values[i] >> felni[file.choosers[i]] & 1u);
        if (chosen) return &variant;
    }
    return nullptr;
}

}  // namespace changer

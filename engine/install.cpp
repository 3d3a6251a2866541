#include "install.h"

#include "blockmatch.h"
#include "files.h"
#include "finish_later.h"
#include "guard.h"
#include "hostpath.h"
#include "lastchange.h"
#include "refusals.h"
#include "splice.h"
#include "tablefiles.h"
#include "transaction.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace changer {

namespace {

// A file the install reads, open from the start so that nothing is written unless every input
// is there.
struct Input {
    const char* file = nullptr;  // as the tables write it
    std::unique_ptr<FileSource> source;
};

// A file the install writes, in the order of the moves.
struct Output {
    enum Kind { Backup, Original, Spliced, Whole } kind;
    std::string file;
    const char* copyOf;  // a backup's or an original's file, else null
};

// A dry run's new file: kept in a file without a name while the temporary folder takes it, so
// that the diff can be shown; the verdict never depends on it.
class DryRunSink final : public ByteSink {
public:
    DryRunSink() {
        IoFailure why;
        if (!scratch_->open(why)) fail(why);
    }
    bool write(const char* data, std::size_t size) override {
        if (kept() && !scratch_->write(data, size)) fail(IoFailure(scratch_->failure()));
        return true;
    }
    bool kept() const { return why_.empty(); }
    const std::string& why() const { return why_; }
    std::shared_ptr<ScratchFile> scratch() const { return scratch_; }

private:
    void fail(const IoFailure& failure) {
        why_ = "temporary folder: " + (failure.detail.empty() ? faultText(failure.fault) : failure.detail);
        scratch_.reset();  // its space may let the next file be shown
    }
    std::shared_ptr<ScratchFile> scratch_ = std::make_shared<ScratchFile>();
    std::string why_;
};

bool keepsOriginal(const char* file, const char* backup) {
    return !somethingAt(hostPath(originalOf(file))) && !somethingAt(hostPath(backup)) && somethingAt(hostPath(file));
}

// Every file an install of `tool` writes, in the order of the moves: backups first. The first
// install keeps each settings file as the add-on shipped it: before it no backup exists.
// `wholeThere`: the file replaced whole is there, so it gets a backup.
std::vector<Output> outputsOf(const Tool& tool, bool wholeThere) {
    std::vector<Output> list;
    const char* settings = tool.spliced.file;
    const WholeFile* whole = tool.wholeFile;
    wholeThere = wholeThere && whole;
    list.push_back({Output::Backup, tool.spliced.backup, settings});
    if (wholeThere) list.push_back({Output::Backup, whole->backup, whole->file});
    if (keepsOriginal(settings, tool.spliced.backup)) list.push_back({Output::Original, originalOf(settings), settings});
    if (wholeThere && keepsOriginal(whole->file, whole->backup))
        list.push_back({Output::Original, originalOf(whole->file), whole->file});
    list.push_back({Output::Spliced, settings, nullptr});
    if (whole) list.push_back({Output::Whole, whole->file, nullptr});
    return list;
}

// The files of a tool's tables, each once (the files it replaces are among its targets).
std::vector<std::string> readsOf(const Tool& tool) {
    std::vector<std::string> files;
    for (const TableFile& file : tableFiles(tool))
        if (std::find(files.begin(), files.end(), file.path) == files.end()) files.push_back(file.path);
    return files;
}

// Every target of `list` that cannot be replaced, before anything is written; then what the
// guard says of them, as one set.
void checkTargetList(const std::vector<Output>& list, const Guard& guard, std::vector<Problem>& problems) {
    std::vector<std::string> files;
    for (const Output& output : list) {
        IoFailure why;
        if (!checkReplaceable(hostPath(output.file), why))
            problems.push_back({why.fault, output.file, 0, faultText(why.fault, why.detail)});
        files.push_back(output.file);
    }
    guard.checkWrites(files, problems);
}

std::vector<const Tool*> withTool(std::vector<const Tool*> tools, const Tool& tool) {
    if (std::find(tools.begin(), tools.end(), &tool) == tools.end()) tools.push_back(&tool);
    return tools;
}

class Transaction {
public:
    Transaction(const Tool& tool, const int* felni, const InstallOptions& options, InstallReport& report)
        : tool_(tool), choices_(felni, felni + tool.groups.size()), felni_(choices_.data()), options_(options),
          report_(report) {}

    void run() {
        if (!options_.fillChoices && !checkChoices(tool_, felni_, report_)) return;
        // A change that an earlier install left unfinished is put back before anything is read.
        // The session (and its lock) may outlive the run: see keepCleanUp.
        auto session = std::make_unique<FolderSession>(neighbours());
        if (!session->open(options_.dryRun, options_.lockWait, report_)) return;
        session_ = session.get();
        if (options_.dryRun && !report_.notes.empty()) {
            // The folder holds a mix of old and new files until then: nothing to show from it.
            problem(Fault::Busy, kUnfinishedRecord, 0,
                    "the install would first put back the files of the install that was interrupted; "
                    "'changer status' does that, then the dry run can show the rest");
            return;
        }
        if (options_.fillChoices) {
            if (!options_.fillChoices(choices_, report_)) return;
            choices_.resize(tool_.groups.size());
            felni_ = choices_.data();
            if (!checkChoices(tool_, felni_, report_)) return;
        }
        if (!openInputs() || !checkTargets() || !prepare()) return;
        // Windows will not move a file over one that is still open, ours included.
        closeInputs();
        if (!options_.dryRun && !transaction_->commit(options_.finishLater)) return;
        forgetLastChange(report_);
        keepCleanUp(options_.finishLater, report_, session, transaction_);
        if (noBackupOf_)
            report_.notes.push_back(std::string("no backup of ") + noBackupOf_ + (options_.dryRun ? " would be" : " was") +
                                    " made: there was no such file");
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

    // `lineByLine`: the install reads the file's lines, which UTF-16 text does not have.
    Input open(const char* file, bool lineByLine = true) {
        IoFailure why;
        Input input{file, FileSource::open(hostPath(file), why)};
        if (!input.source) {
            ioProblem(file, why);
        } else if (!lineByLine) {
        } else if (startsAsUtf16(*input.source)) {
            problem(Fault::Utf16Text, file, 0, utf16Text());
            input.source.reset();
        } else {
            input.source = FileSource::open(hostPath(file), why);  // from its first byte again
            if (!input.source) ioProblem(file, why);
        }
        return input;
    }

    std::vector<const Tool*> neighbours() const { return withTool(options_.neighbours, tool_); }

    bool openInputs() {
        settings_ = open(tool_.spliced.file);
        for (const BlockSpec& block : tool_.spliced.blocks)
            snippets_.push_back(open(tool_.groups[block.group].options[felni_[block.group] - 1].snippet));
        if (const WholeFile* whole = tool_.wholeFile) {
            IoFailure why;
            if (regularFileExists(hostPath(whole->file), why)) {
                current_ = open(whole->file, false);  // its backup takes its bytes as they are
            } else if (why.fault == Fault::NotFound) {
                noBackupOf_ = whole->file;  // said once the install is through: a refused one made nothing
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

    std::vector<Output> outputs() const { return outputsOf(tool_, current_.source != nullptr); }

    void closeInputs() {
        settings_.source.reset();
        current_.source.reset();
        variant_.source.reset();
        for (Input& snippet : snippets_) snippet.source.reset();
    }

    bool checkTargets() {
        session_->guard().checkReads(readsOf(tool_), report_.problems);
        checkTargetList(outputs(), session_->guard(), report_.problems);
        return lastChangeWritable(report_.problems) && report_.ok();
    }

    // Where an output's new bytes go: a file of the transaction, or a dry run's sink.
    ByteSink* sinkFor(const Output& output) {
        if (!options_.dryRun) return transaction_->write(output.file);
        dryRunSinks_.push_back(std::make_unique<DryRunSink>());
        return dryRunSinks_.back().get();
    }

    bool finish(const Output& output, ByteSink* sink, bool written) {
        if (options_.dryRun) return true;
        auto* replacement = static_cast<ReplacementFile*>(sink);
        IoFailure why;
        if (!written) why = replacement->failure();
        if (written && replacement->finish(why)) return true;
        ioProblem(output.file.c_str(), why);
        return false;
    }

    bool spliceSettings(const Output& output) {
        ByteSink* sink = sinkFor(output);
        if (!sink) return false;
        std::vector<SpliceRow> rows;
        for (std::size_t i = 0; i < snippets_.size(); ++i) {
            const BlockSpec& block = tool_.spliced.blocks[i];
            rows.push_back({block.marker, block.length, snippets_[i].source.get()});
        }
        const SpliceOutcome outcome = splice(*settings_.source, *sink, rows);
        const std::string settingsPath = hostPath(settings_.file);
        // A settings file that could not be read whole has no blocks worth naming after the fault.
        if (outcome.backupFailure) readProblem(settings_.file, settingsPath, outcome.backupFailure);
        else checkSplice(outcome, settingsPath);
        if (report_.ok()) findUnmatched();
        return finish(output, sink, outcome.written) && report_.ok();
    }

    bool replaceWhole(const Output& output) {
        ByteSink* sink = sinkFor(output);
        if (!sink) return false;
        const CopyOutcome copied = copyLines(*variant_.source, *sink);
        if (copied.failure) readProblem(variant_.file, hostPath(variant_.file), copied.failure);
        return finish(output, sink, copied.written) && !copied.failure;
    }

    // The groups whose blocks equal none of their options' blocks, in group order, with what
    // a hand edit makes the install leave behind.
    void findUnmatched() {
        IoFailure why;
        auto settings = FileSource::open(hostPath(settings_.file), why);
        if (!settings) return;  // read once already: a file that went away is the move's business
        const BlockMatches matches = matchBlocks(tool_, *settings);
        std::vector<std::string> edits(tool_.groups.size());
        std::vector<bool> unmatched(tool_.groups.size(), false);
        for (std::size_t r = 0; r < matches.blocks.size(); ++r) {
            const BlockHolding& holding = matches.blocks[r];
            const std::size_t g = tool_.spliced.blocks[r].group;
            if (holding.line == 0 || !holding.options.empty()) continue;
            unmatched[g] = true;
            if (mayShiftLines(holding.edit) && edits[g].empty())
                edits[g] = std::string(tool_.spliced.file) + ":" + std::to_string(holding.edit.line) + ": " +
                           handEditText(tool_, r, holding);
        }
        for (std::size_t g = 0; g < unmatched.size(); ++g) {
            if (!unmatched[g]) continue;
            report_.unmatchedBlocks.push_back(tool_.groups[g].key);
            report_.handEdits.push_back(edits[g]);
        }
    }

    // Every chosen block replaced, from a snippet that fills it: anything less is refused.
    void checkSplice(const SpliceOutcome& outcome, const std::string& settingsPath) {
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
            problem(Fault::MarkerPassedOver, settings, lineOf(settingsPath, seen.offset), markerPassedOver(tool_, seen));
        for (std::size_t r = 0; r < outcome.rows.size(); ++r) {
            if (outcome.rows[r].blocks > 0) continue;
            bool passedOver = false;
            for (const MarkerSighting& seen : outcome.passedOver) passedOver = passedOver || seen.row == r;
            if (passedOver) continue;
            std::string message = noMarkerLine(tool_, r);
            std::size_t line = 0;
            for (const MarkerSighting& seen : outcome.inside) {
                if (seen.row != r || line != 0) continue;
                line = lineOf(settingsPath, seen.offset);
                message = markerOnlyInside(tool_, seen);
            }
            problem(Fault::MarkerMissing, settings, line, message);
        }
    }

    // Makes every new file: beside its target, written down in the transaction's record and
    // flushed to disk; in a dry run only the ones a diff shows, outside the add-on.
    bool prepare() {
        if (!options_.dryRun) {
            transaction_ = std::make_unique<FileTransaction>(report_);
            if (!transaction_->begin()) return false;
        }
        for (const Output& output : outputs()) {
            bool ok = true;
            switch (output.kind) {
            case Output::Backup:
            case Output::Original:
                if (options_.dryRun) {
                    report_.prepared.push_back({output.file, hostPath(output.file), "", output.copyOf, ""});
                    report_.written.push_back(output.file);
                    continue;
                }
                // A backup is the old file itself under its new name (a hard link, else by
                // renames); an original is a copy of its own, so that nothing done to the
                // backup or the settings file can reach it.
                ok = output.kind == Output::Backup ? transaction_->take(output.file, output.copyOf)
                                                   : transaction_->copy(output.file, output.copyOf, SecondName::Copy);
                break;
            case Output::Spliced: ok = spliceSettings(output); break;
            case Output::Whole: ok = replaceWhole(output); break;
            }
            if (!ok) return false;
            if (!options_.dryRun) continue;
            const DryRunSink& sink = *dryRunSinks_.back();
            report_.prepared.push_back({output.file, hostPath(output.file), sink.kept() ? sink.scratch()->readPath() : "",
                                        "", sink.kept() ? "" : sink.why()});
            report_.written.push_back(output.file);
            storage_.push_back(sink.scratch());
        }
        if (options_.dryRun) {
            report_.preparedStorage = std::make_shared<std::vector<std::shared_ptr<ScratchFile>>>(storage_);
            return true;
        }
        LastChangeFiles changed;
        for (const Output& output : outputs())
            if (output.kind == Output::Backup) changed.replaced.push_back(output.copyOf);
        if (noBackupOf_) changed.made.push_back(noBackupOf_);
        return writeLastChange(*transaction_, changed, report_);
    }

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
    std::unique_ptr<FileTransaction> transaction_;
    const FolderSession* session_ = nullptr;  // while run() holds it
    const char* noBackupOf_ = nullptr;
    std::vector<std::unique_ptr<DryRunSink>> dryRunSinks_;
    std::vector<std::shared_ptr<ScratchFile>> storage_;
};

}  // namespace

InstallReport install(const Tool& tool, const int* felni, const InstallOptions& options, std::vector<int>* chosen) {
    InstallReport report;
    Transaction transaction(tool, felni, options, report);
    transaction.run();
    if (chosen) *chosen = transaction.choices();
    return report;
}

bool finishUnfinished(const std::vector<const Tool*>& tools, InstallReport& report, bool dryRun,
                      std::chrono::milliseconds lockWait) {
    // Only a folder an install left unfinished is locked: reading alone makes no lock file.
    FolderSession session(tools);
    return session.open(dryRun, lockWait, report, false);
}

std::string originalOf(const std::string& file) {
    const auto dot = file.rfind('.');
    const auto separator = file.find_last_of("\\/");
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return file + ".original";
    return file.substr(0, dot) + "-" + file.substr(dot + 1) + ".original";
}

std::vector<Problem> targetProblems(const Tool& tool, const std::vector<const Tool*>& neighbours) {
    IoFailure ignored;
    const bool wholeThere = tool.wholeFile && regularFileExists(hostPath(tool.wholeFile->file), ignored);
    std::vector<Problem> problems;
    const Guard guard(withTool(neighbours, tool));
    const std::vector<Output> outputs = outputsOf(tool, wholeThere);
    // The backups and originals this install leaves alone are what a restore reads.
    std::vector<std::string> reads = readsOf(tool);
    for (const std::string& target : installTargets({&tool}))
        if (std::none_of(outputs.begin(), outputs.end(), [&](const Output& output) { return output.file == target; }))
            reads.push_back(target);
    guard.checkReads(reads, problems);
    checkTargetList(outputs, guard, problems);
    lastChangeWritable(problems);
    return problems;
}

std::vector<std::string> installTargets(const std::vector<const Tool*>& tools) {
    std::vector<std::string> files;
    const auto add = [&](const std::string& file) {
        if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
    };
    add(kLastChangeFile);
    for (const Tool* tool : tools) {
        add(tool->spliced.file);
        add(tool->spliced.backup);
        add(originalOf(tool->spliced.file));
        if (const WholeFile* whole = tool->wholeFile) {
            add(whole->file);
            add(whole->backup);
            add(originalOf(whole->file));
        }
    }
    return files;
}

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

#include "install.h"

#include "dryrun_sink.h"
#include "files.h"
#include "finish_later.h"
#include "guard.h"
#include "hostpath.h"
#include "install_files.h"
#include "install_findings.h"
#include "install_inputs.h"
#include "lastchange.h"
#include "splice.h"
#include "transaction.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace changer {

namespace {

// One install: the folder's session, the inputs, the new files and their transaction.
class Install {
public:
    Install(const Tool& tool, const int* felni, const InstallOptions& options, InstallReport& report)
        : tool_(tool), choices_(felni, felni + tool.groups.size()), felni_(choices_.data()), options_(options),
          report_(report) {}

    void run() {
        if (!options_.fillChoices && !checkChoices(tool_, felni_, report_)) return;
        // A change that an earlier install left unfinished is put back before anything is read.
        // The session (and its lock) may outlive the run: see keepCleanUp.
        auto session = std::make_unique<FolderSession>(withTool(options_.neighbours, tool_));
        if (!session->open(options_.dryRun, options_.lockWait, report_)) return;
        session_ = session.get();
        if (options_.dryRun && !report_.notes.empty()) {
            // The folder holds a mix of old and new files until then: nothing to show from it.
            report_.problems.push_back({Fault::Busy, kUnfinishedRecord, 0,
                                        "the install would first put back the files of the install that was interrupted; "
                                        "'changer status' does that, then the dry run can show the rest"});
            return;
        }
        if (options_.fillChoices) {
            if (!options_.fillChoices(choices_, report_)) return;
            choices_.resize(tool_.groups.size());
            felni_ = choices_.data();
            if (!checkChoices(tool_, felni_, report_)) return;
        }
        if (!checkFiles() || !inputs_.open(tool_, felni_, report_) || !prepare()) return;
        inputs_.close();
        // A dry run says what the install would do: not on a look at a name that failed.
        if (options_.dryRun && !session->lookedAtEverything(report_)) return;
        if (!options_.dryRun && !transaction_->commit(options_.finishLater)) return;
        forgetLastChange(report_);
        keepCleanUp(options_.finishLater, report_, session, transaction_);
        if (inputs_.noBackupOf)
            report_.notes.push_back(std::string("no backup of ") + inputs_.noBackupOf +
                                    (options_.dryRun ? " would be" : " was") + " made: there was no such file");
    }

    const std::vector<int>& choices() const { return choices_; }

private:
    std::vector<Output> outputs() const { return outputsOf(tool_, inputs_.current.source != nullptr); }

    // Every file the install reads and writes, before any is opened: nothing is opened through a
    // link that leads out of the folder, the file replaced whole (read for its backup) included.
    bool checkFiles() { return checkInstallFiles(tool_, session_->guard(), false, report_.problems) && report_.ok(); }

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
        ioProblem(report_, output.file.c_str(), why);
        return false;
    }

    bool spliceSettings(const Output& output) {
        ByteSink* sink = sinkFor(output);
        if (!sink) return false;
        std::vector<SpliceRow> rows;
        for (std::size_t i = 0; i < inputs_.snippets.size(); ++i) {
            const BlockSpec& block = tool_.spliced.blocks[i];
            rows.push_back({block.marker, block.length, inputs_.snippets[i].source.get()});
        }
        const SpliceOutcome outcome = splice(*inputs_.settings.source, *sink, rows);
        const std::string settingsPath = hostPath(inputs_.settings.file);
        // A settings file that could not be read whole has no blocks worth naming after the fault.
        if (outcome.backupFailure) readProblem(report_, inputs_.settings.file, settingsPath, outcome.backupFailure);
        else reportSplice(tool_, outcome, inputs_.snippets, settingsPath, report_);
        if (report_.ok()) reportUnmatchedBlocks(tool_, report_);
        return finish(output, sink, outcome.written) && report_.ok();
    }

    bool replaceWhole(const Output& output) {
        ByteSink* sink = sinkFor(output);
        if (!sink) return false;
        const Input& variant = inputs_.variant;
        const CopyOutcome copied = copyLines(*variant.source, *sink);
        if (copied.failure) readProblem(report_, variant.file, hostPath(variant.file), copied.failure);
        return finish(output, sink, copied.written) && !copied.failure;
    }

    // Makes every new file: beside its target, written down in the transaction's record and
    // flushed to disk; in a dry run only the ones a diff shows, outside the add-on.
    bool prepare() {
        if (!options_.dryRun) {
            transaction_ = std::make_unique<FileTransaction>(report_, session_->lookupsFrom());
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
        if (inputs_.noBackupOf) changed.made.push_back(inputs_.noBackupOf);
        return writeLastChange(*transaction_, changed, report_);
    }

    const Tool& tool_;
    std::vector<int> choices_;
    const int* felni_;
    const InstallOptions& options_;
    InstallReport& report_;
    InstallInputs inputs_;
    std::unique_ptr<FileTransaction> transaction_;
    const FolderSession* session_ = nullptr;  // while run() holds it
    std::vector<std::unique_ptr<DryRunSink>> dryRunSinks_;
    std::vector<std::shared_ptr<ScratchFile>> storage_;
};

}  // namespace

InstallReport install(const Tool& tool, const int* felni, const InstallOptions& options, std::vector<int>* chosen) {
    InstallReport report;
    Install run(tool, felni, options, report);
    run.run();
    if (chosen) *chosen = run.choices();
    return report;
}

bool finishUnfinished(const std::vector<const Tool*>& tools, InstallReport& report, bool dryRun,
                      std::chrono::milliseconds lockWait) {
    // Only a folder an install left unfinished is locked: reading alone makes no lock file.
    FolderSession session(tools);
    return session.open(dryRun, lockWait, report, false);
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

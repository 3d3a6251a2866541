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
#include "optionkey.h"
#include "outside.h"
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
    Install(const Tool& tool, const int* choices, const InstallOptions& options, InstallReport& report)
        : tool_(tool), choices_(choices, choices + tool.groups.size()), options_(options),
          report_(report) {}

    void run() {
        if (!options_.fillChoices && !checkChoices(tool_, choices_.data(), report_)) return;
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
            if (!checkChoices(tool_, choices_.data(), report_)) return;
        }
        if (!checkFiles() || !inputs_.open(tool_, choices_.data(), report_) || !readLastRecord() || !prepare()) return;
        inputs_.close();
        // A dry run says what the install would do: not on a look at a name that failed.
        if (options_.dryRun && !session->lookedAtEverything(report_)) return;
        if (changesNothing()) {
            if (!keepRecordOnly()) return;
        } else if (!options_.dryRun) {
            // What the files held, as read: the transaction need not read a taken one again.
            for (const Held& held : now_) transaction_->proven(held.file, held.proof);
            if (!transaction_->commit(options_.finishLater)) return;
        }
        forgetLastChange(report_);
        keepCleanUp(options_.finishLater, report_, session, transaction_);
        if (inputs_.noBackupOf)
            report_.notes.push_back(std::string("no backup of ") + inputs_.noBackupOf +
                                    (options_.dryRun ? " would be" : " was") + " made: there was no such file");
    }

    const std::vector<int>& choices() const { return choices_; }

private:
    // What a file it writes holds before it.
    struct Held {
        std::string file;
        ContentProof proof;
        bool asWritten;  // the bytes the last change's record says our last command left in it
    };

    std::vector<Output> outputs() const { return outputsOf(tool_, inputs_.current.source != nullptr, renewals_); }

    // Every file the install reads and writes, before any is opened: nothing is opened through a
    // link that leads out of the folder, the file replaced whole (read for its backup) included.
    bool checkFiles() { return checkInstallFiles(tool_, session_->guard(), false, report_.problems) && report_.ok(); }

    // The settings files this install writes.
    std::vector<std::string> written() const {
        std::vector<std::string> files{tool_.spliced.file};
        if (tool_.wholeFile) files.push_back(tool_.wholeFile->file);
        return files;
    }

    // What the last change left. The file replaced whole is read here for its proof, through the
    // handle its backup is made from; the spliced one as the splice reads it.
    bool readLastRecord() {
        InstallReport record;
        if (readLastChange(settingsFileNames(withTool(options_.neighbours, tool_)), last_, record) == LastChange::Refused) {
            const Problem& why = record.problems.front();
            report_.notes.push_back(std::string(kLastChangeFile) + (why.line ? ":" + std::to_string(why.line) : "") +
                                    ": is not as this program writes it: the install writes it anew, and which settings "
                                    "files were changed from outside is not known");
        }
        if (!inputs_.current.source) return true;
        Held held{inputs_.current.file, {}, false};
        IoFailure why;
        const ContentProof* written = last_.proofOf(held.file);
        if (!(written ? proofOf(*inputs_.current.source, held.proof, why, *written, held.asWritten)
                      : proofOf(*inputs_.current.source, held.proof, why))) {
            ioProblem(report_, inputs_.current.file, why);
            return false;
        }
        now_.push_back(held);
        return true;
    }

    // Which of the files this install writes were changed from outside since the last change:
    // each is kept, as it is before the install, as the new original (its earlier one under a name
    // of its own), so that no version the player did not make with us is lost. The original it
    // reads, and the names it writes, pass the guard first.
    bool renewOriginals() {
        const std::vector<Output> planned = outputs();
        for (const auto& [file, proof, asWritten] : now_) {
            if (!last_.proofOf(file) || asWritten) continue;
            const std::string original = originalOf(file);
            // A first install keeps it as the original anyway.
            if (std::any_of(planned.begin(), planned.end(), [&](const Output& o) { return o.file == original; })) continue;
            Renewal renewal;
            if (!session_->guard().checkReads({original}, report_.problems) ||
                !renewalOf(file, proof, renewal, report_.problems))
                return false;
            std::string note = file + " " + kChangedOutsideText + ": " + (options_.dryRun ? "it would be" : "it is") +
                               " kept as it is now in " + original;
            if (renewal.file.empty()) note = file + " " + kChangedOutsideText + ": " + original + " holds it as it is now";
            else if (!renewal.earlier.empty())
                note += " (the earlier " + original + " " + (options_.dryRun ? "would become " : "is now ") + renewal.earlier + ")";
            report_.notes.push_back(note);
            if (!renewal.file.empty()) renewals_.push_back(renewal);
        }
        std::vector<Output> renewed;
        for (const Output& output : outputsOf(tool_, inputs_.current.source != nullptr, renewals_))
            if (std::none_of(planned.begin(), planned.end(), [&](const Output& o) { return o.file == output.file; }))
                renewed.push_back(output);
        checkTargetList(renewed, session_->guard(), report_.problems);
        if (!report_.ok()) return false;
        for (const Output& output : renewed)
            if (!keepOriginal(output)) return false;
        return true;
    }

    // A backup, an original or an earlier original: in a dry run only said.
    bool keepOriginal(const Output& output) {
        if (options_.dryRun) {
            report_.prepared.push_back({output.file, hostPath(output.file), "", output.copyOf, ""});
            report_.written.push_back(output.file);
            return true;
        }
        // A backup is the old file itself under its new name (a hard link, else by renames); an
        // original is a copy of its own, so that nothing done to the backup or the settings file
        // can reach it; an earlier original is the original itself under a second name.
        if (output.kind == Output::Backup) return transaction_->take(output.file, output.copyOf);
        return transaction_->copy(output.file, output.copyOf,
                                  output.kind == Output::EarlierOriginal ? SecondName::LinkOrCopy : SecondName::Copy);
    }

    const Held* nowOf(const std::string& file) const {
        for (const Held& held : now_)
            if (held.file == file) return &held;
        return nullptr;
    }

    // Every settings file would get the bytes it holds already.
    bool changesNothing() const {
        for (const auto& [file, proof] : written_) {
            const Held* now = nowOf(file);
            if (!now || now->proof != proof) return false;
        }
        return !written_.empty();
    }

    // Nothing to move: every backup stays, and the files too. Only what our own record says,
    // and an original a change from outside asks for, is written, and nothing when they would
    // stay as they are.
    bool keepRecordOnly() {
        transaction_.reset();  // removes what it made
        report_.prepared.clear();
        report_.written.clear();
        // Whether an original is kept all the same, the files and backups stay.
        const auto say = [&](bool originals) {
            const std::string nothing = options_.dryRun ? "would write nothing" : "nothing was written";
            report_.notes.push_back((originals ? "no settings file or backup " + std::string(options_.dryRun ? "would be" : "was") +
                                                     " written"
                                               : nothing) +
                                    ": " + listed(written()) + " already " + (written().size() == 1 ? "holds" : "hold") +
                                    " these choices, and every backup stays as it is");
        };
        LastChangeFiles next = nextRecord(last_);
        if (options_.dryRun || (renewals_.empty() && lastChangeText(next) == lastChangeText(last_))) {
            // Nothing moves, so no transaction asks whether every look this rests on succeeded.
            if (!session_->lookedAtEverything(report_)) return false;
            say(!renewals_.empty());
            return true;
        }
        say(!renewals_.empty());
        FileTransaction transaction(report_, session_->lookupsFrom());
        if (!transaction.begin()) return false;
        for (const Output& output : outputsOf(tool_, inputs_.current.source != nullptr, renewals_)) {
            if (output.kind == Output::EarlierOriginal && !transaction.copy(output.file, output.copyOf, SecondName::LinkOrCopy))
                return false;
            if (output.kind == Output::Original && std::any_of(renewals_.begin(), renewals_.end(), [&](const Renewal& r) {
                    return r.file == output.copyOf;
                }) && !transaction.copy(output.file, output.copyOf, SecondName::Copy))
                return false;
        }
        if (!writeLastChange(transaction, next, report_) || !transaction.commit()) return false;
        forgetLastChange(report_);
        return true;
    }

    // The record after this install: the files it replaced or made (or, when it moved none, the
    // last change's, whose backups stay), what each settings file it wrote holds now, and its
    // choices; what it did not write, and other tools' choices, as the last change left them.
    LastChangeFiles nextRecord(const LastChangeFiles& base) const {
        LastChangeFiles next = base;
        for (const auto& [file, proof] : written_) {
            // Bytes the record proves already keep its proof, of whichever kind: an install that
            // changes no byte does not write the record only to give it another hash.
            const Held* now = nowOf(file);
            if (now && now->proof == proof && now->asWritten) continue;
            next.setProof(file, proof);
        }
        next.chose.erase(std::remove_if(next.chose.begin(), next.chose.end(),
                                        [&](const LastChoice& c) { return c.tool == tool_.name; }),
                         next.chose.end());
        for (std::size_t g = 0; g < tool_.groups.size(); ++g) {
            const Option& option = tool_.groups[g].options[static_cast<std::size_t>(choices_.data()[g] - 1)];
            next.chose.push_back({tool_.name, tool_.groups[g].key, optionKey(option)});
        }
        return next;
    }

    // For each group, the option the last install chose (from 0); past its options where none is known.
    std::vector<std::size_t> lastChosen() const {
        std::vector<std::size_t> chosen;
        for (const Group& group : tool_.groups) {
            const std::string* key = last_.choiceOf(tool_.name, group.key);
            std::size_t o = 0;
            while (o < group.options.size() && (!key || optionKey(group.options[o]) != *key)) ++o;
            chosen.push_back(o);
        }
        return chosen;
    }

    // Where an output's new bytes go: a file of the transaction, or a dry run's sink.
    ByteSink* sinkFor(const Output& output) {
        if (!options_.dryRun) return transaction_->write(output.file);
        dryRunSinks_.push_back(std::make_unique<DryRunSink>());
        return dryRunSinks_.back().get();
    }

    bool finish(const Output& output, ByteSink* sink, bool written) {
        if (options_.dryRun) return true;
        auto* replacement = static_cast<TransactionFile*>(sink);
        IoFailure why;
        if (!written) why = replacement->failure();
        if (written && replacement->finish(why)) return true;
        ioProblem(report_, output.file.c_str(), why);
        return false;
    }

    // Where the new bytes go so that their proof is made as they are written: a new file of the
    // transaction hashes them itself (once), a dry run's sink through `proofed`.
    ByteSink* proving(ByteSink* target, ProofSink& proofed) const { return options_.dryRun ? &proofed : target; }
    ContentProof writtenProof(ByteSink* target, const ProofSink& proofed) const {
        return options_.dryRun ? proofed.proof() : static_cast<TransactionFile*>(target)->proof();
    }

    bool spliceSettings(const Output& output) {
        ByteSink* target = sinkFor(output);
        if (!target) return false;
        ProofSink proofed(*target);
        ByteSink* sink = proving(target, proofed);
        std::vector<SpliceRow> rows;
        for (std::size_t i = 0; i < inputs_.snippets.size(); ++i) {
            const BlockSpec& block = tool_.spliced.blocks[i];
            rows.push_back({block.marker, block.length, inputs_.snippets[i].source.get()});
        }
        // What the settings file holds, from the bytes the splice reads (the file is read once),
        // also in the kind of hash the last change's record holds for it.
        const ContentProof* recorded = last_.proofOf(output.file);
        ProofSource read(*inputs_.settings.source, recorded ? recorded->kind : kProofKind);
        const SpliceOutcome outcome = splice(read, *sink, rows);
        const std::string settingsPath = hostPath(inputs_.settings.file);
        // A settings file that could not be read whole has no blocks worth naming after the fault.
        if (outcome.backupFailure) readProblem(report_, inputs_.settings.file, settingsPath, outcome.backupFailure);
        else reportSplice(tool_, outcome, inputs_.snippets, settingsPath, report_);
        if (report_.ok()) reportUnmatchedBlocks(tool_, outcome, lastChosen(), report_);
        written_.emplace_back(output.file, writtenProof(target, proofed));
        Held held{output.file, {}, false};
        IoFailure why;
        if (report_.ok() && !read.finish(held.proof, why)) ioProblem(report_, inputs_.settings.file, why);
        held.asWritten = recorded && read.proves(*recorded);
        now_.push_back(held);
        return finish(output, target, outcome.written) && report_.ok();
    }

    bool replaceWhole(const Output& output) {
        ByteSink* target = sinkFor(output);
        if (!target) return false;
        ProofSink proofed(*target);
        const Input& variant = inputs_.variant;
        const CopyOutcome copied = copyLines(*variant.source, *proving(target, proofed));
        if (copied.failure) readProblem(report_, variant.file, hostPath(variant.file), copied.failure);
        written_.emplace_back(output.file, writtenProof(target, proofed));
        return finish(output, target, copied.written) && !copied.failure;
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
            case Output::EarlierOriginal:
            case Output::Original:
                if (!keepOriginal(output)) return false;
                continue;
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
        if (!renewOriginals()) return false;
        if (options_.dryRun) {
            report_.preparedStorage = std::make_shared<std::vector<std::shared_ptr<ScratchFile>>>(storage_);
            return true;
        }
        LastChangeFiles changed = last_;
        changed.replaced.clear();
        changed.made.clear();
        for (const Output& output : outputs())
            if (output.kind == Output::Backup) changed.replaced.push_back(output.copyOf);
        if (inputs_.noBackupOf) changed.made.push_back(inputs_.noBackupOf);
        // When nothing would change, this record is not written: see keepRecordOnly.
        return changesNothing() || writeLastChange(*transaction_, nextRecord(changed), report_);
    }

    const Tool& tool_;
    std::vector<int> choices_;
    const InstallOptions& options_;
    InstallReport& report_;
    InstallInputs inputs_;
    LastChangeFiles last_;
    std::vector<Held> now_;                                      // each file it writes, as it is
    std::vector<std::pair<std::string, ContentProof>> written_;  // each as it would be
    std::vector<Renewal> renewals_;
    std::unique_ptr<FileTransaction> transaction_;
    const FolderSession* session_ = nullptr;  // while run() holds it
    std::vector<std::unique_ptr<DryRunSink>> dryRunSinks_;
    std::vector<std::shared_ptr<ScratchFile>> storage_;
};

}  // namespace

InstallReport install(const Tool& tool, const int* choices, const InstallOptions& options, std::vector<int>* chosen) {
    InstallReport report;
    Install run(tool, choices, options, report);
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

bool checkChoices(const Tool& tool, const int* choices, InstallReport& report) {
    bool ok = true;
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        const Group& group = tool.groups[g];
        if (choices[g] >= 1 && static_cast<std::size_t>(choices[g]) <= group.options.size()) continue;
        report.problems.push_back({Fault::BadChoice, group.label, 0,
                                   faultText(Fault::BadChoice, "value " + std::to_string(choices[g]) + " of 1 to " +
                                                                   std::to_string(group.options.size()))});
        ok = false;
    }
    return ok;
}

const Variant* chosenVariant(const WholeFile& file, const int* choices) {
    for (const Variant& variant : file.variants) {
        bool chosen = true;
        for (std::size_t i = 0; i < file.choosers.size(); ++i)
            chosen = chosen && (variant.values[i] >> choices[file.choosers[i]] & 1u);
        if (chosen) return &variant;
    }
    return nullptr;
}

}  // namespace changer

#include "restore.h"

#include "files.h"
#include "finish_later.h"
#include "guard.h"
#include "hostpath.h"
#include "lastchange.h"
#include "outside.h"
#include "transaction.h"

#include <algorithm>

namespace changer {

namespace {

struct Step {
    std::string file, source;
    // Take: the old file of another step's target (moved where no hard link can be made);
    // Remove: the file goes (`source` unused).
    enum How { Take, LinkOrCopy, Copy, Remove } how;
};

// What each settings file would get: its old bytes, or, for a file the last change made where
// there was none, its name moved to its backup's. Read from the folder alone; notes what stays.
struct Planned {
    SettingsFile settings;
    std::string source;  // empty: moved away
    bool there;
};

std::vector<Planned> planFiles(const std::vector<const Tool*>& tools, RestoreFrom from, bool onlyLast,
                               const LastChangeFiles& last, InstallReport& report) {
    std::vector<Planned> planned;
    IoFailure why;
    for (const SettingsFile& settings : settingsFilesOf(tools)) {
        const auto named = [&](const std::vector<std::string>& list) {
            return std::find(list.begin(), list.end(), settings.file) != list.end();
        };
        const bool there = somethingAt(hostPath(settings.file));
        if (onlyLast && named(last.made)) {
            // One step back is no such file: its bytes go to its backup's name, from where the
            // next restore brings it back, and once the change is through the file goes.
            if (!there) continue;
            if (somethingAt(hostPath(settings.backup))) {
                report.notes.push_back(settings.file + " stays as it is: the last change made it where there was none, "
                                       "and its backup's name " + settings.backup + " is taken");
                continue;
            }
            planned.push_back({settings, "", true});
            continue;
        }
        if (onlyLast && !named(last.replaced)) {
            if (somethingAt(hostPath(settings.backup)))
                report.notes.push_back(settings.file + " stays as it is: the last change did not replace it");
            continue;
        }
        const std::string source = from == RestoreFrom::Backups ? settings.backup : originalOf(settings.file);
        if (!somethingAt(hostPath(source))) {
            report.notes.push_back(settings.file + " stays as it is: there is no " + source);
            continue;
        }
        if (!regularFileExists(hostPath(source), why)) {
            report.problems.push_back({why.fault, source, 0, faultText(why.fault, why.detail)});
            continue;
        }
        planned.push_back({settings, source, there});
    }
    return planned;
}

}  // namespace

bool restorable(const std::vector<const Tool*>& tools, RestoreFrom from) {
    InstallReport report;
    LastChangeFiles last;
    const LastChange lastChange = readLastChange(settingsFileNames(tools), last, report);
    // A last change that cannot be read or written is for the restore to say.
    if (lastChange == LastChange::Refused || !lastChangeWritable(report.problems)) return true;
    const bool onlyLast = from == RestoreFrom::Backups && lastChange == LastChange::Read;
    return !planFiles(tools, from, onlyLast, last, report).empty() || !report.ok();
}

InstallReport restore(const std::vector<const Tool*>& tools, RestoreFrom from, const InstallOptions& options) {
    InstallReport report;
    auto session = std::make_unique<FolderSession>(tools);  // may outlive this call: see keepCleanUp
    if (!session->open(options.dryRun, options.lockWait, report)) return report;
    IoFailure why;

    // Only the files the last change replaced go back: the others' backups are older.
    LastChangeFiles last;
    const LastChange lastChange = readLastChange(settingsFileNames(tools), last, report);
    if (lastChange == LastChange::Refused || !lastChangeWritable(report.problems)) return report;
    const bool onlyLast = from == RestoreFrom::Backups && lastChange == LastChange::Read;

    // What each settings file would get.
    const std::vector<Planned> planned = planFiles(tools, from, onlyLast, last, report);

    // Backups first, as an install moves them: each takes what its file holds now.
    std::vector<Step> backups, files;
    std::vector<Step> movedAway;  // files the last change made where there were none
    LastChangeFiles changed;      // what this restore changes, for the next one
    const auto plan = [&](const Planned& p) {
        if (p.source.empty()) {
            backups.push_back({p.settings.backup, p.settings.file, Step::Take});
            movedAway.push_back(backups.back());
            return;
        }
        if (p.there) backups.push_back({p.settings.backup, p.settings.file, Step::Take});
        // A backup and its file swap names; an original stays a file of its own: nothing done
        // to the restored file may reach it.
        files.push_back({p.settings.file, p.source,
                         from == RestoreFrom::Originals ? Step::Copy : p.there ? Step::Take : Step::LinkOrCopy});
    };
    const auto guardSteps = [&] {
        std::vector<Step> steps = backups;
        steps.insert(steps.end(), files.begin(), files.end());
        std::vector<std::string> reads, writes;
        for (const Step& step : steps) writes.push_back(step.file);
        for (const Step& step : movedAway) writes.push_back(step.source);  // its name goes
        for (const Step& step : steps)
            if (std::find(writes.begin(), writes.end(), step.source) == writes.end()) reads.push_back(step.source);
        return session->checkFiles(reads, writes, report.problems);
    };
    for (const Planned& p : planned) plan(p);
    // Nothing is read before every file the restore may read or write has passed the guard.
    const bool guarded = guardSteps();
    if (!report.ok() || !guarded) return report;

    // Which of them changed from outside, and which hold what they would get already.
    backups.clear();
    files.clear();
    movedAway.clear();
    std::vector<std::pair<std::string, ContentProof>> proofs;  // what each file it puts back will hold
    bool inPlace = false;  // a file that holds what it would get already, or stays as the version now here
    // A file changed from outside holds bytes that are in no backup: none is put over it.
    const auto refuseChanged = [&](const SettingsFile& settings) {
        report.problems.push_back(
            {Fault::ChangedOutside, settings.file, 0,
             std::string(kChangedOutsideText) + ": its backup " + settings.backup +
                 " is older and is not put over it. To keep the new version with your choices in it: changer reinstall "
                 "(or install them again); 'changer status' shows what changed; to lose the new bytes, copy the backup "
                 "over it by hand"});
    };
    std::vector<std::pair<std::string, ContentProof>> read;  // what each file held as it was read
    for (const Planned& p : planned) {
        SettingsNow now;
        if (!settingsNow(p.settings.file, last, now, report.problems)) continue;
        if (now.there) read.emplace_back(p.settings.file, now.proof);
        if (now.changedOutside) {
            // An original is older than a change from outside too: the file stays the version now
            // in the folder as it ships (or as edited), which the next install keeps as the original.
            if (from == RestoreFrom::Backups || p.source.empty()) refuseChanged(p.settings);
            else
                report.notes.push_back(p.settings.file + " stays as it is: " + kChangedOutsideText +
                                       ", and is the version now in the folder; " + p.source + " is older");
            inPlace = true;
            continue;
        }
        if (!p.source.empty()) {
            ContentProof sourceProof;
            if (!proofOf(hostPath(p.source), sourceProof, why)) {
                report.problems.push_back({why.fault, p.source, 0, faultText(why.fault, why.detail)});
                continue;
            }
            if (now.there && now.proof == sourceProof) {
                // Putting it back would change no byte, and would replace its backup with them.
                report.notes.push_back(p.settings.file + " stays as it is: it holds the bytes of " + p.source + " already");
                inPlace = true;
                continue;
            }
            proofs.emplace_back(p.settings.file, sourceProof);
            read.emplace_back(p.source, sourceProof);
            if (!now.there) changed.made.push_back(p.settings.file);
        }
        plan(p);
    }
    if (!report.ok()) return report;
    if (files.empty() && movedAway.empty() && inPlace) {
        // Nothing to move says nothing when a look that told so failed.
        if (!session->lookedAtEverything(report)) return report;
        report.notes.push_back(std::string(options.dryRun ? "would write nothing" : "nothing was written") +
                               ": every settings file to put back holds what it would get, and every backup stays as it is");
        return report;
    }
    if (files.empty() && movedAway.empty()) {
        report.problems.push_back(
            {Fault::NotFound, "", 0,
             from == RestoreFrom::Backups
                 ? (onlyLast ? "there is nothing to restore: no file the last change replaced has a backup"
                            : "there is nothing to restore: no settings file here has a backup (no install has run here)")
                 : "there is nothing to restore: no original was kept here (the first install of this version keeps them)"});
        return report;
    }
    std::vector<Step> steps = backups;
    steps.insert(steps.end(), files.begin(), files.end());
    // A file the last change made goes in the same transaction as its bytes go to its backup's
    // name: no kill leaves the two names one file.
    for (const Step& step : movedAway) steps.push_back({step.source, "", Step::Remove});

    const auto sayPutBack = [&](const char* verb, const char* moveVerb) {
        for (const Step& step : files) report.notes.push_back(verb + step.file + " from " + step.source);
        for (const Step& step : movedAway)
            report.notes.push_back(moveVerb + step.source + " to " + step.file + ": there was no " + step.source +
                                   " before the last change");
    };
    if (options.dryRun) {
        if (!session->lookedAtEverything(report)) return report;
        sayPutBack("would put back ", "would move ");
        for (const Step& step : steps) {
            if (step.how == Step::Remove) continue;  // said as a move above
            report.prepared.push_back({step.file, hostPath(step.file), "", step.source, ""});
            report.written.push_back(step.file);
        }
        return report;
    }
    auto transaction = std::make_unique<FileTransaction>(report, session->lookupsFrom());
    if (!transaction->begin()) return report;
    for (const Step& step : steps)
        if (!(step.how == Step::Take     ? transaction->take(step.file, step.source)
              : step.how == Step::Remove ? transaction->remove(step.file)
                                         : transaction->copy(step.file, step.source,
                                                             step.how == Step::Copy ? SecondName::Copy : SecondName::LinkOrCopy)))
            return report;
    // What this restore replaced is the next restore's step: back to where this one began; what
    // it did not write, and the choices of the last installs, stay as the last change left them.
    std::vector<std::string> made = changed.made;
    changed = last;
    changed.replaced.clear();
    changed.made = made;
    for (const Step& step : backups) changed.replaced.push_back(step.source);
    for (const auto& [file, proof] : proofs) changed.setProof(file, proof);
    for (const Step& step : movedAway) changed.dropProof(step.source);
    for (const auto& [file, proof] : read) transaction->proven(file, proof);
    if (!writeLastChange(*transaction, changed, report) || !transaction->commit(options.finishLater)) return report;
    forgetLastChange(report);
    sayPutBack("put back ", "moved ");
    keepCleanUp(options.finishLater, report, session, transaction);
    return report;
}

}  // namespace changer

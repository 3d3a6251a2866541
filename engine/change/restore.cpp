#include "restore.h"

#include "files.h"
#include "finish_later.h"
#include "guard.h"
#include "hostpath.h"
#include "lastchange.h"
#include "transaction.h"

#include <algorithm>

namespace changer {

namespace {

struct SettingsFile {
    std::string file, backup;
};

// Each settings file once: both tools splice the main one.
std::vector<SettingsFile> settingsFiles(const std::vector<const Tool*>& tools) {
    std::vector<SettingsFile> files;
    const auto add = [&](const char* file, const char* backup) {
        if (std::none_of(files.begin(), files.end(), [&](const SettingsFile& f) { return f.file == file; }))
            files.push_back({file, backup});
    };
    for (const Tool* tool : tools) {
        add(tool->spliced.file, tool->spliced.backup);
        if (tool->wholeFile) add(tool->wholeFile->file, tool->wholeFile->backup);
    }
    return files;
}

struct Step {
    std::string file, source;
    // Take: the old file of another step's target (moved where no hard link can be made).
    enum How { Take, LinkOrCopy, Copy } how;
};

// What a restore puts back, read from the folder alone: each settings file from its backup (or
// original), the files the last change made where there were none moved to their backups' names,
// and what the restore changes, for the next one. Notes what stays, and why.
struct Plan {
    std::vector<Step> backups, files;  // backups first, as an install moves them
    std::vector<Step> movedAway;       // files the last change made where there were none
    LastChangeFiles changed;           // what this restore changes, for the next one
    bool nothing() const { return files.empty() && movedAway.empty(); }
};

Plan plan(const std::vector<const Tool*>& tools, RestoreFrom from, bool onlyLast, const LastChangeFiles& last,
          InstallReport& report) {
    Plan plan;
    IoFailure why;
    for (const SettingsFile& settings : settingsFiles(tools)) {
        const auto named = [&](const std::vector<std::string>& list) {
            return std::find(list.begin(), list.end(), settings.file) != list.end();
        };
        if (onlyLast && named(last.made)) {
            // One step back is no such file: its bytes go to its backup's name, from where the
            // next restore brings it back, and once the change is through the file goes.
            if (!somethingAt(hostPath(settings.file))) continue;
            if (somethingAt(hostPath(settings.backup))) {
                report.notes.push_back(settings.file + " stays as it is: the last change made it where there was none, "
                                       "and its backup's name " + settings.backup + " is taken");
                continue;
            }
            plan.backups.push_back({settings.backup, settings.file, Step::LinkOrCopy});
            plan.movedAway.push_back(plan.backups.back());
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
        const bool there = somethingAt(hostPath(settings.file));
        if (there) plan.backups.push_back({settings.backup, settings.file, Step::Take});
        else plan.changed.made.push_back(settings.file);
        // A backup and its file swap names; an original stays a file of its own: nothing done
        // to the restored file may reach it.
        plan.files.push_back({settings.file, source,
                              from == RestoreFrom::Originals ? Step::Copy : there ? Step::Take : Step::LinkOrCopy});
    }
    return plan;
}

// The settings files of the tools, as the last change's file may name them.
std::vector<std::string> knownSettings(const std::vector<const Tool*>& tools) {
    std::vector<std::string> known;
    for (const SettingsFile& settings : settingsFiles(tools)) known.push_back(settings.file);
    return known;
}

}  // namespace

bool restorable(const std::vector<const Tool*>& tools, RestoreFrom from) {
    InstallReport report;
    LastChangeFiles last;
    const LastChange lastChange = readLastChange(knownSettings(tools), last, report);
    // A last change that cannot be read is for the restore to say.
    if (lastChange == LastChange::Refused) return true;
    const Plan restoring = plan(tools, from, from == RestoreFrom::Backups && lastChange == LastChange::Read, last, report);
    return !restoring.nothing() || !report.ok();
}

InstallReport restore(const std::vector<const Tool*>& tools, RestoreFrom from, const InstallOptions& options) {
    InstallReport report;
    auto session = std::make_unique<FolderSession>(tools);  // may outlive this call: see keepCleanUp
    if (!session->open(options.dryRun, options.lockWait, report)) return report;
    IoFailure why;

    // Only the files the last change replaced go back: the others' backups are older.
    LastChangeFiles last;
    const LastChange lastChange = readLastChange(knownSettings(tools), last, report);
    if (lastChange == LastChange::Refused || !lastChangeWritable(report.problems)) return report;
    const bool onlyLast = from == RestoreFrom::Backups && lastChange == LastChange::Read;
    Plan restoring = plan(tools, from, onlyLast, last, report);
    std::vector<Step>& backups = restoring.backups;
    std::vector<Step>& files = restoring.files;
    std::vector<Step>& movedAway = restoring.movedAway;
    LastChangeFiles& changed = restoring.changed;
    if (restoring.nothing() && report.ok()) {
        report.problems.push_back(
            {Fault::NotFound, "", 0,
             from == RestoreFrom::Backups
                 ? (onlyLast ? "there is nothing to restore: no file the last change replaced has a backup"
                            : "there is nothing to restore: no settings file here has a backup (no install has run here)")
                 : "there is nothing to restore: no original was kept here (the first install of this version keeps them)"});
    }
    std::vector<Step> steps = backups;
    steps.insert(steps.end(), files.begin(), files.end());
    std::vector<std::string> reads, writes;
    for (const Step& step : steps) writes.push_back(step.file);
    for (const Step& step : movedAway) writes.push_back(step.source);  // its name goes
    for (const Step& step : steps)
        if (std::find(writes.begin(), writes.end(), step.source) == writes.end()) reads.push_back(step.source);
    if (!session->checkFiles(reads, writes, report.problems)) return report;
    std::vector<FileIdentity> movedIds;  // each file moved away, as it is now: only that is removed
    for (const Step& step : movedAway) {
        FileIdentity id;
        if (!identityOf(hostPath(step.source), id))
            report.problems.push_back({Fault::NotReadable, step.source, 0, faultText(Fault::NotReadable, "")});
        movedIds.push_back(id);
    }
    if (!report.ok()) return report;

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
            report.prepared.push_back({step.file, hostPath(step.file), "", step.source, ""});
            report.written.push_back(step.file);
        }
        return report;
    }
    auto transaction = std::make_unique<FileTransaction>(report, session->lookupsFrom());
    if (!transaction->begin()) return report;
    for (const Step& step : steps)
        if (!(step.how == Step::Take ? transaction->take(step.file, step.source)
                                     : transaction->copy(step.file, step.source,
                                                         step.how == Step::Copy ? SecondName::Copy : SecondName::LinkOrCopy)))
            return report;
    // What this restore replaced is the next restore's step: back to where this one began.
    for (const Step& step : backups) changed.replaced.push_back(step.source);
    if (!writeLastChange(*transaction, changed, report) || !transaction->commit(options.finishLater)) return report;
    forgetLastChange(report);
    // Its bytes are under the backup's name now, on disk: the name alone goes.
    std::vector<Step> gone;
    for (std::size_t i = 0; i < movedAway.size(); ++i) {
        const std::string& file = movedAway[i].source;
        if (removeProven(hostPath(file), movedIds[i], why) && syncFolderOf(hostPath(file), why)) {
            gone.push_back(movedAway[i]);
            continue;
        }
        report.problems.push_back({why.fault, file, 0,
                                   faultText(why.fault, why.detail) + "; every other file is restored, and " +
                                       movedAway[i].file + " holds its bytes too"});
    }
    movedAway = gone;
    sayPutBack("put back ", "moved ");
    keepCleanUp(options.finishLater, report, session, transaction);
    return report;
}

}  // namespace changer

/*
 * Puts settings files back from their backups or from the kept originals. It opens a folder
 * session, gathers the copy steps, checks the files they touch, and then carries the steps out in
 * one transaction. Problems collect in the report, so one run can name several, and any of them
 * ends the restore before the transaction begins. A dry run goes through the same checks and then
 * only reports what would be written.
 */
#include "restore.h"

#include "files.h"
#include "guard.h"
#include "hostpath.h"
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
        // The first tool to name a file decides its backup. Names are compared exactly, so a
        // different letter case makes a second entry.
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
    SecondName how;
};

}  // namespace

InstallReport restore(const std::vector<const Tool*>& tools, RestoreFrom from, const InstallOptions& options) {
    InstallReport report;
    FolderSession session(tools);
    if (!session.open(options.dryRun, options.lockWait, report)) return report;
    IoFailure why;

    // Backups first, as an install moves them: each takes what its file holds now.
    std::vector<Step> backups, files;
    for (const SettingsFile& settings : settingsFiles(tools)) {
        const std::string source = from == RestoreFrom::Backups ? settings.backup : originalOf(settings.file);
        if (!somethingAt(hostPath(source))) {
            report.notes.push_back(settings.file + " stays as it is: there is no " + source);
            continue;
        }
        if (!regularFileExists(hostPath(source), why)) {
            report.problems.push_back({why.fault, source, 0, faultText(why.fault, why.detail)});
            continue;
        }
        // From backups, the two steps swap the file and its backup: each has the other's target as
        // its source. With no file in place there is nothing to back up, and only the second step
        // is added.
        if (somethingAt(hostPath(settings.file))) backups.push_back({settings.backup, settings.file, SecondName::LinkOrCopy});
        // An original stays a file of its own: nothing done to the restored file may reach it.
        files.push_back({settings.file, source, from == RestoreFrom::Backups ? SecondName::LinkOrCopy : SecondName::Copy});
    }
    // A source that failed the check above already explains an empty list.
    if (files.empty() && report.ok()) {
        report.problems.push_back(
            {Fault::NotFound, "", 0,
             from == RestoreFrom::Backups
                 ? "there is nothing to restore: no settings file here has a backup (no install has run here)"
                 : "there is nothing to restore: no original was kept here (the first install of this version keeps them)"});
    }
    std::vector<Step> steps = backups;
    steps.insert(steps.end(), files.begin(), files.end());
    std::vector<std::string> reads, writes;
    for (const Step& step : steps) {
        if (!checkReplaceable(hostPath(step.file), why))
            report.problems.push_back({why.fault, step.file, 0, faultText(why.fault, why.detail)});
        writes.push_back(step.file);
    }
    // A source that is also a target is checked as a write only. Restoring Car.ini from its
    // original writes Car.ini and its backup, and reads Car-ini.original.
    for (const Step& step : steps)
        if (std::find(writes.begin(), writes.end(), step.source) == writes.end()) reads.push_back(step.source);
    session.checkFiles(reads, writes, report.problems);
    if (!report.ok()) return report;

    if (options.dryRun) {
        for (const Step& step : steps) {
            // The prepared path stays empty, as the content is the source's, named in copyOf.
            report.prepared.push_back({step.file, hostPath(step.file), "", step.source, ""});
            report.written.push_back(step.file);
        }
        return report;
    }
    FileTransaction transaction(report);
    if (!transaction.begin()) return report;
    // A failed copy returns before the commit.
    for (const Step& step : steps)
        if (!transaction.copy(step.file, step.source, step.how)) return report;
    transaction.commit();
    return report;
}

}  // namespace changer

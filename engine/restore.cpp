#include "restore.h"

#include "files.h"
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
    FolderLock lock;
    IoFailure why;
    if (!lock.acquire(options.lockWait, why)) {
        report.problems.push_back({why.fault, why.fault == Fault::Busy ? "" : ".", 0, faultText(why.fault, why.detail)});
        return report;
    }
    if (!recoverUnfinished(installTargets(tools), options.dryRun, report)) return report;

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
        if (somethingAt(hostPath(settings.file))) backups.push_back({settings.backup, settings.file, SecondName::LinkOrCopy});
        // An original stays a file of its own: nothing done to the restored file may reach it.
        files.push_back({settings.file, source, from == RestoreFrom::Backups ? SecondName::LinkOrCopy : SecondName::Copy});
    }
    if (files.empty() && report.ok()) {
        report.problems.push_back(
            {Fault::NotFound, "", 0,
             from == RestoreFrom::Backups
                 ? "there is nothing to restore: no settings file here has a backup (no install has run here)"
                 : "there is nothing to restore: no original was kept here (the first install of this version keeps them)"});
    }
    std::vector<Step> steps = backups;
    steps.insert(steps.end(), files.begin(), files.end());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!checkReplaceable(hostPath(steps[i].file), why))
            report.problems.push_back({why.fault, steps[i].file, 0, faultText(why.fault, why.detail)});
        for (std::size_t k = 0; k < i; ++k)
            if (sameFile(hostPath(steps[k].file), hostPath(steps[i].file)))
                report.problems.push_back({Fault::NotWritable, steps[i].file, 0,
                                           faultText(Fault::NotWritable, "it is the same file as " + steps[k].file)});
    }
    if (!report.ok()) return report;

    if (options.dryRun) {
        for (const Step& step : steps) {
            report.prepared.push_back({step.file, hostPath(step.file), "", step.source, ""});
            report.written.push_back(step.file);
        }
        return report;
    }
    FileTransaction transaction(report);
    if (!transaction.begin()) return report;
    for (const Step& step : steps)
        if (!transaction.copy(step.file, step.source, step.how)) return report;
    transaction.commit();
    return report;
}

}  // namespace changer

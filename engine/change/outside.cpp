/*
 * Compares the settings files in the folder with what the record of the last change says was left
 * in them. The tool tables give the list of files, and readLastChange refuses a record that names
 * a settings file outside that list. settingsNow judges one file against a record its caller has
 * already read; changedFromOutside runs it over the list, behind the guard, while lastChoices
 * takes the chosen options from the same record.
 */
#include "outside.h"

#include "guard.h"
#include "hostpath.h"

#include <algorithm>

namespace changer {

std::vector<SettingsFile> settingsFilesOf(const std::vector<const Tool*>& tools) {
    std::vector<SettingsFile> files;
    const auto add = [&](const char* file, const char* backup) {
        // The first row to name a file decides its backup; a later row for that file is dropped,
        // even with another backup.
        if (std::none_of(files.begin(), files.end(), [&](const SettingsFile& f) { return f.file == file; }))
            files.push_back({file, backup});
    };
    for (const Tool* tool : tools) {
        add(tool->spliced.file, tool->spliced.backup);
        if (tool->wholeFile) add(tool->wholeFile->file, tool->wholeFile->backup);
    }
    return files;
}

std::vector<std::string> settingsFileNames(const std::vector<const Tool*>& tools) {
    std::vector<std::string> names;
    for (const SettingsFile& settings : settingsFilesOf(tools)) names.push_back(settings.file);
    return names;
}

bool settingsNow(const std::string& file, const LastChangeFiles& last, SettingsNow& now, std::vector<Problem>& problems) {
    now = {};
    const std::string path = hostPath(file);
    // A missing file is an answer, not a failure: even with a recorded proof it does not count as
    // changed.
    if (!somethingAt(path)) return true;
    IoFailure why;
    const ContentProof* written = last.proofOf(file);
    bool same = false;
    // Only the call given the recorded proof can set `same`; without one it stays false, so
    // `changedOutside` must test `written` too.
    if (!(written ? proofOf(path, now.proof, why, *written, same) : proofOf(path, now.proof, why))) {
        problems.push_back({why.fault, file, 0, faultText(why.fault, why.detail)});
        return false;
    }
    now.there = true;
    now.changedOutside = written && !same;
    return true;
}

std::vector<std::string> changedFromOutside(const std::vector<const Tool*>& tools, std::vector<Problem>& problems) {
    const std::vector<std::string> files = settingsFileNames(tools);
    LastChangeFiles last;
    InstallReport report;
    std::vector<std::string> changed;
    if (readLastChange(files, last, report) == LastChange::Read) {
        const Guard guard(tools);
        for (const std::string& file : files) {
            // Behind a link out of the folder nothing is read: the guard's refusal is said elsewhere.
            std::vector<Problem> refused;
            if (!guard.checkReads({file}, refused)) continue;
            SettingsNow now;
            if (settingsNow(file, last, now, report.problems) && now.changedOutside) changed.push_back(file);
        }
    }
    problems.insert(problems.end(), report.problems.begin(), report.problems.end());
    return changed;
}

LastChange lastChoices(const Tool& tool, const std::vector<const Tool*>& tools, std::vector<std::string>& options,
                       std::vector<Problem>& problems) {
    LastChangeFiles last;
    InstallReport report;
    const LastChange state = readLastChange(settingsFileNames(tools), last, report);
    // Sized first, so that options[g] belongs to tool.groups[g]; a refused record leaves `last`
    // empty and every entry "".
    options.assign(tool.groups.size(), "");
    for (std::size_t g = 0; g < tool.groups.size(); ++g)
        if (const std::string* option = last.choiceOf(tool.name, tool.groups[g].key)) options[g] = *option;
    problems.insert(problems.end(), report.problems.begin(), report.problems.end());
    return state;
}

}  // namespace changer

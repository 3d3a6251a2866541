/*
 * Works out which files an install of a tool writes, in which order, and which it reads, and puts
 * both lists through the checks. outputsOf builds the ordered list from the tool's tables, from
 * what is in the folder now and from the renewals that renewalOf fills in; checkInstallFiles hands
 * that list and the one of readsOf to the guard. installTargets is the wider list: it never looks
 * at the folder, so it also names backups and originals that a given install leaves alone. Because
 * outputsOf does look, its answer changes once a backup or an original exists.
 */
#include "install_files.h"

#include "files.h"
#include "folderroot.h"
#include "hostpath.h"
#include "install.h"
#include "lastchange.h"
#include "tablefiles.h"

#include <algorithm>

namespace changer {

namespace {

// A first install is told by what is absent. Where a backup exists without an original, the file
// in place may already be the result of an install, so it is not kept as the shipped one.
bool keepsOriginal(const char* file, const char* backup) {
    return !somethingAt(hostPath(originalOf(file))) && !somethingAt(hostPath(backup)) && somethingAt(hostPath(file));
}

}  // namespace

std::vector<Output> outputsOf(const Tool& tool, bool wholeThere, const std::vector<Renewal>& renewals) {
    std::vector<Output> list;
    const char* settings = tool.spliced.file;
    const WholeFile* whole = tool.wholeFile;
    // From here on wholeThere also implies that `whole` is not null, which the uses below rely on.
    wholeThere = wholeThere && whole;
    list.push_back({Output::Backup, tool.spliced.backup, settings});
    if (wholeThere) list.push_back({Output::Backup, whole->backup, whole->file});
    const auto original = [&](const char* file, const char* backup) {
        const auto renewal = std::find_if(renewals.begin(), renewals.end(), [&](const Renewal& r) { return r.file == file; });
        // A renewal overrides the first-install test, so the original is written although one is
        // there. The earlier original has to be listed first: it is a copy of the name that the
        // next entry replaces.
        if (renewal != renewals.end()) {
            if (!renewal->earlier.empty()) list.push_back({Output::EarlierOriginal, renewal->earlier, originalOf(file)});
            list.push_back({Output::Original, originalOf(file), file});
        } else if (keepsOriginal(file, backup)) {
            list.push_back({Output::Original, originalOf(file), file});
        }
    };
    original(settings, tool.spliced.backup);
    if (wholeThere) original(whole->file, whole->backup);
    list.push_back({Output::Spliced, settings, ""});
    // Written even when it is not there yet. A first install with both files present lists Backup,
    // Backup, Original, Original, Spliced, Whole; with the whole file absent, Backup, Original,
    // Spliced, Whole.
    if (whole) list.push_back({Output::Whole, whole->file, ""});
    return list;
}

bool renewalOf(const std::string& file, const ContentProof& now, Renewal& renewal, std::vector<Problem>& problems) {
    renewal = {file, ""};
    const std::string original = originalOf(file);
    // No original yet: `earlier` stays empty, and outputsOf adds the new original alone.
    if (!somethingAt(hostPath(original))) return true;
    ContentProof kept;
    IoFailure why;
    if (!proofOf(hostPath(original), kept, why)) {
        problems.push_back({why.fault, original, 0, faultText(why.fault, why.detail)});
        return false;
    }
    if (kept == now) {
        renewal.file.clear();  // the original holds these bytes already: nothing to keep
        return true;
    }
    // Never over an earlier one: a command deletes none, so the first free number is the next.
    for (unsigned n = 1;; ++n) {
        // With numbers 1 and 2 taken, this ends at 3. The name is only found free, not claimed, so
        // the folder has to stay the caller's until the move.
        renewal.earlier = earlierOriginalOf(file, n);
        if (!somethingAt(hostPath(renewal.earlier))) return true;
    }
}

std::vector<std::string> readsOf(const Tool& tool) {
    std::vector<std::string> files;
    for (const TableFile& file : tableFiles(tool))
        if (std::find(files.begin(), files.end(), file.path) == files.end()) files.push_back(file.path);
    return files;
}

void checkTargetList(const std::vector<Output>& list, const Guard& guard, std::vector<Problem>& problems) {
    // For no file the guard would still resolve every file it knows, to compare none with them.
    if (list.empty()) return;
    std::vector<std::string> files;
    for (const Output& output : list) files.push_back(output.file);
    checkWritable(guard, {}, files, problems);
}

std::vector<const Tool*> withTool(std::vector<const Tool*> tools, const Tool& tool) {
    // Tools are told apart by address: a copy of a Tool would count as another one.
    if (std::find(tools.begin(), tools.end(), &tool) == tools.end()) tools.push_back(&tool);
    return tools;
}

bool checkInstallFiles(const Tool& tool, const Guard& guard, bool restoreReads, std::vector<Problem>& problems,
                       const std::vector<Renewal>& renewals) {
    // One step that changes nothing: each file it asks about is looked at once.
    const OneLookPerName looks;
    // A whole file that cannot be looked at counts as absent here; InstallInputs::open asks again
    // and reports the reason.
    IoFailure ignored;
    const bool wholeThere = tool.wholeFile && regularFileExists(hostPath(tool.wholeFile->file), ignored);
    const std::vector<Output> outputs = outputsOf(tool, wholeThere, renewals);
    std::vector<std::string> reads = readsOf(tool);
    // Targets among the outputs are left to checkTargetList. Once the settings file has its
    // original, for example, that original is no output without a renewal, so it is added to the
    // reads here.
    if (restoreReads)
        for (const std::string& target : installTargets({&tool}))
            if (std::none_of(outputs.begin(), outputs.end(), [&](const Output& output) { return output.file == target; }))
                reads.push_back(target);
    // `problems` may arrive with entries from earlier steps, so success is that it did not grow.
    // The checks below all run, whatever the first one finds.
    const std::size_t before = problems.size();
    guard.checkReads(reads, problems);
    checkTargetList(outputs, guard, problems);
    lastChangeWritable(problems);
    return problems.size() == before;
}

std::vector<Problem> targetProblems(const Tool& tool, const std::vector<const Tool*>& neighbours) {
    std::vector<Problem> problems;
    checkInstallFiles(tool, Guard(withTool(neighbours, tool)), true, problems);
    return problems;
}

std::vector<std::string> installTargets(const std::vector<const Tool*>& tools) {
    std::vector<std::string> files;
    // Tools may share files, and each name keeps its first place: two tools with the same settings
    // file and backup, and no whole file, give 1 + 3 = 4 names.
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

}  // namespace changer

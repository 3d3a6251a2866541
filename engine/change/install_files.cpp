#include "install_files.h"

#include "files.h"
#include "hostpath.h"
#include "install.h"
#include "lastchange.h"
#include "tablefiles.h"

#include <algorithm>

namespace changer {

namespace {

bool keepsOriginal(const char* file, const char* backup) {
    return !somethingAt(hostPath(originalOf(file))) && !somethingAt(hostPath(backup)) && somethingAt(hostPath(file));
}

}  // namespace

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

std::vector<std::string> readsOf(const Tool& tool) {
    std::vector<std::string> files;
    for (const TableFile& file : tableFiles(tool))
        if (std::find(files.begin(), files.end(), file.path) == files.end()) files.push_back(file.path);
    return files;
}

void checkTargetList(const std::vector<Output>& list, const Guard& guard, std::vector<Problem>& problems) {
    std::vector<std::string> files;
    for (const Output& output : list) files.push_back(output.file);
    checkWritable(guard, {}, files, problems);
}

std::vector<const Tool*> withTool(std::vector<const Tool*> tools, const Tool& tool) {
    if (std::find(tools.begin(), tools.end(), &tool) == tools.end()) tools.push_back(&tool);
    return tools;
}

bool checkInstallFiles(const Tool& tool, const Guard& guard, bool restoreReads, std::vector<Problem>& problems) {
    IoFailure ignored;
    const bool wholeThere = tool.wholeFile && regularFileExists(hostPath(tool.wholeFile->file), ignored);
    const std::vector<Output> outputs = outputsOf(tool, wholeThere);
    std::vector<std::string> reads = readsOf(tool);
    if (restoreReads)
        for (const std::string& target : installTargets({&tool}))
            if (std::none_of(outputs.begin(), outputs.end(), [&](const Output& output) { return output.file == target; }))
                reads.push_back(target);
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

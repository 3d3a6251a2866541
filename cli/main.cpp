// changer: the installs of partschanger and tyrechanger without a window, in the current folder.
#include "arguments.h"
#include "check.h"
#include "choices.h"
#include "diff.h"
#include "files.h"
#include "host.h"
#include "install.h"
#include "json.h"
#include "restore.h"
#include "status.h"
#include "tools.h"

#include <cstdio>
#include <string>
#include <vector>

#ifndef CHANGER_VERSION
#define CHANGER_VERSION "unknown"
#endif

namespace {

using namespace changer;

const std::vector<const Tool*> kTools(kAllTools.begin(), kAllTools.end());
const Addon kAddon = {kTools};

void printUsage(std::FILE* out) {
    std::fputs(
        "usage: changer [-C DIR] COMMAND ...            DIR: the add-on's folder (default: the current one)\n"
        "       changer parts V1 V2 V3 V4 V5 V6 V7 V8   install parts: one number per group, all eight,\n"
        "                                               in 'changer list' order\n"
        "       changer rims V1 V2 V3                   install rims (tarmac, gravel, snow)\n"
        "       changer parts GROUP=OPTION ...          change only the named groups, e.g. lights=on mirror=80s;\n"
        "                                               the others keep what they hold now\n"
        "       changer parts|rims ... --dry-run        write nothing, show the changes as a diff\n"
        "       changer parts|rims ... --quiet          no summary of the groups after the install\n"
        "       changer restore [--original] [--dry-run]\n"
        "                                               put the settings files back as they were before the\n"
        "                                               last install (from the backups), or with --original as\n"
        "                                               the add-on shipped them; the files replaced go into the\n"
        "                                               backups, so another restore undoes it\n"
        "       changer list [--json]                   the groups, their options with their files, both forms\n"
        "       changer check [--json]                  every reason an install or a window would fail here;\n"
        "                                               exit 1 when there is one\n"
        "       changer status [--json]                 which option each block and the secondary file hold now;\n"
        "                                               exit 1 when a marker is missing or a file it needs\n"
        "                                               cannot be read (a block that matches no option is 0)\n"
        "       changer --help | --version\n"
        "Run it in the add-on's folder, or name the folder with -C. An install's exit status: 0 every chosen\n"
        "option is in the files; 1 refused or failed (the last line says whether anything changed);\n"
        "2 usage error (nothing touched).\n",
        out);
}

void printList() {
    for (const Tool* tool : kTools) {
        std::printf("%s  (%s)\n", tool->name, tool->window.title);
        std::string numbers = "  changer " + std::string(tool->name), names = numbers;
        for (const Group& group : tool->groups) {
            std::printf("  %-16s %s:", group.key, group.label);
            for (std::size_t i = 0; i < group.options.size(); ++i)
                std::printf("  %zu=%s", i + 1, optionName(group.options[i].label).c_str());
            std::printf("\n");
            // Which files each option brings, for authors.
            for (std::size_t i = 0; i < group.options.size(); ++i)
                std::printf("  %-16s   %zu=%s: %s, %s\n", "", i + 1, optionName(group.options[i].label).c_str(),
                            group.options[i].snippet, group.options[i].preview);
            numbers += " 1";
            names += " " + std::string(group.key) + "=" + optionName(group.options[0].label);
        }
        std::printf("  e.g.\n%s\n%s\n\n", numbers.c_str(), names.c_str());
    }
}

// What the install would write: each new backup in a line, each other file as a diff that
// patch -p1 applies to the folder. A diff that cannot be made is said on a line of its own; the
// verdict stays the install's.
void printPrepared(const InstallReport& report) {
    for (const PreparedFile& file : report.prepared) {
        if (!file.copyOf.empty()) {
            std::printf("would write %s: the current %s\n", file.file.c_str(), file.copyOf.c_str());
            continue;
        }
        std::string error = file.unavailable;
        if (error.empty()) {
            IoFailure why;
            const bool exists = regularFileExists(file.target, why);
            std::fflush(stdout);
            if (writeUnifiedDiff(exists ? file.target : "", file.prepared, exists ? "a/" + file.file : "/dev/null",
                                 "b/" + file.file, stdout, error))
                continue;
        }
        std::fflush(stdout);
        std::fprintf(stderr, "changer: %s: the changes cannot be shown (%s); the install would still write it\n",
                     file.file.c_str(), error.c_str());
    }
}

// What an install or a restore did, or would do; its exit status.
template <class Summary>
int printOutcome(const InstallReport& report, bool dryRun, const char* what, const char* success, Summary summary) {
    if (dryRun) printPrepared(report);
    for (const std::string& note : report.notes) std::printf("changer: %s\n", note.c_str());
    if (report.ok()) {
        std::printf("%s\n", dryRun ? ("would " + std::string(what)).c_str() : success);
        summary();
        if (dryRun) std::printf("dry run: nothing was written\n");
        return 0;
    }
    for (const Problem& problem : report.problems) std::fprintf(stderr, "changer: %s\n", describe(problem).c_str());
    std::fprintf(stderr, "changer: the %s %s; %s\n", what, dryRun ? "would not complete" : "did not complete",
                 dryRun ? "nothing was written" : outcome(report).c_str());
    return 1;
}

int install(const Command& command) {
    InstallOptions options;
    options.dryRun = command.dryRun;
    options.neighbours = kTools;
    // Groups the player did not name keep what they hold, read under the install's lock; a
    // named group whose block holds no option is said, since its lines go.
    options.fillChoices = keptChoices(*command.tool);
    std::vector<int> chosen;
    InstallReport report = changer::install(*command.tool, command.felni.data(), options, &chosen);
    for (std::string& note : unmatchedNotes(*command.tool, report, command.dryRun)) report.notes.push_back(std::move(note));
    return printOutcome(report, command.dryRun, "install", command.tool->window.success, [&] {
        // Each group with what it holds now, so a misplaced number shows at once.
        if (!command.quiet) std::printf("%s\n", choicesText(*command.tool, chosen).c_str());
    });
}

int restoreFiles(const Command& command) {
    InstallOptions options;
    options.dryRun = command.dryRun;
    const InstallReport report =
        changer::restore(kTools, command.original ? RestoreFrom::Originals : RestoreFrom::Backups, options);
    return printOutcome(report, command.dryRun, "restore", command.original ? "originals restored" : "restored", [] {});
}

// What an install that was interrupted left is put back before status or check reads the
// folder; false, having said why, when it cannot be.
bool finishInterrupted() {
    InstallReport report;
    const bool finished = finishUnfinished(kTools, report);
    for (const std::string& note : report.notes) std::fprintf(stderr, "changer: %s\n", note.c_str());
    for (const Problem& problem : report.problems) std::fprintf(stderr, "changer: %s\n", describe(problem).c_str());
    return finished;
}

}  // namespace

int main(int argc, char** argv) {
    const Command command = parseArguments(programArguments(argc, argv), kTools);
    std::string why;
    if (!command.directory.empty() && !enterFolder(command.directory, why)) {
        std::fprintf(stderr, "changer: cannot work in '%s': %s\n", command.directory.c_str(), why.c_str());
        return 2;
    }
    switch (command.kind) {
    case Command::Install: return install(command);
    case Command::Restore: return restoreFiles(command);
    case Command::List:
        if (command.json) std::fputs(listJson(kTools).c_str(), stdout);
        else printList();
        return 0;
    case Command::Check: return finishInterrupted() ? runCheck(kAddon, command.json, stdout) : 1;
    case Command::Status: return finishInterrupted() ? runStatus(kAddon, command.json, stdout, stderr) : 1;
    case Command::Help: printUsage(stdout); return 0;
    case Command::Version: std::printf("changer %s\n", CHANGER_VERSION); return 0;
    case Command::UsageError:
        std::fprintf(stderr, "changer: %s\n(see 'changer --help')\n", command.error.c_str());
        return 2;
    }
    return 2;
}

#include "run.h"

#include "arguments.h"
#include "check.h"
#include "choices.h"
#include "diff.h"
#include "files.h"
#include "finish_later.h"
#include "guard.h"
#include "host.h"
#include "init.h"
#include "install.h"
#include "json.h"
#include "outside.h"
#include "reinstall.h"
#include "pack.h"
#include "restore.h"
#include "status.h"
#include "tablefiles.h"
#include "toolfile.h"
#include "tools.h"
#include "wrong_folder.h"

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#ifndef CHANGER_VERSION
#define CHANGER_VERSION "unknown"
#endif

namespace changer {

namespace {

// What one run works with: its tools, and where it writes.
struct Run {
    const ToolSet& set;
    std::FILE* out;
    std::FILE* err;
};

constexpr std::size_t kUsageColumn = 47;  // where the explanations start
constexpr std::size_t kUsageWidth = 110;

// A command of the usage text with its explanation, wrapped at the explanations' column.
void usageEntry(std::string& text, const std::string& command, const std::string& explanation) {
    std::string line = command;
    if (line.size() + 1 > kUsageColumn) {
        text += line + "\n";
        line.clear();
    }
    line.resize(kUsageColumn, ' ');
    std::size_t column = kUsageColumn;
    for (std::size_t at = 0; at < explanation.size();) {
        std::size_t next = explanation.find(' ', at);
        if (next == std::string::npos) next = explanation.size();
        const std::string word = explanation.substr(at, next - at);
        at = next + 1;
        if (column > kUsageColumn && column + 1 + word.size() > kUsageWidth) {
            text += line + "\n";
            line.assign(kUsageColumn, ' ');
            column = kUsageColumn;
        }
        if (column > kUsageColumn) {
            line += ' ';
            ++column;
        }
        // A \x1f holds words together: "'changer list'" is one name.
        for (char c : word) line += c == '\x1f' ? ' ' : c;
        column += word.size();
    }
    text += line + "\n";
}

std::string usageText(const std::vector<const Tool*>& tools) {
    std::string text, names;
    for (const Tool* tool : tools) names += (names.empty() ? "" : "|") + std::string(tool->name);
    usageEntry(text, "usage: changer [-C DIR] COMMAND ...", "DIR: the add-on's folder (default: the current one)");
    usageEntry(text, "       changer --tool FILE COMMAND ...",
               "every command with the tool that FILE describes in place of the built-in ones (see 'describe'); "
               "FILE is found from the current folder, before -C");
    for (const Tool* tool : tools) {
        std::string command = "       changer " + std::string(tool->name), keys;
        for (std::size_t g = 0; g < tool->groups.size(); ++g) {
            command += " V" + std::to_string(g + 1);
            keys += (g == 0 ? "" : ", ") + std::string(tool->groups[g].key);
        }
        usageEntry(text, command,
                   "install " + std::string(tool->name) + ": one number for each of its " + std::to_string(tool->groups.size()) +
                       " groups, in 'changer\x1flist' order (" + keys + ")");
    }
    const Tool& first = *tools.front();
    usageEntry(text, "       changer " + names + " GROUP=OPTION ...",
               "change only the named groups, e.g. changer " + std::string(first.name) + " " +
                   namedChoice(first.groups[0], 0) + "; the others keep what they hold now");
    usageEntry(text, "       changer " + names + " ... --dry-run", "write nothing, show the changes as a diff");
    usageEntry(text, "       changer " + names + " ... --quiet", "no summary of the groups after the install");
    text +=
        "       changer restore [--original] [--dry-run]\n"
        "                                               put the settings files back as they were before the\n"
        "                                               last install (from the backups), or with --original as\n"
        "                                               the add-on shipped them; the files replaced go into the\n"
        "                                               backups, so another restore undoes it; a file changed\n"
        "                                               since the last install (an update of the add-on, an\n"
        "                                               edit) is never put back\n";
    usageEntry(text, "       changer reinstall [TOOL] [--dry-run]",
               "the choices of each tool's last install (or TOOL's) installed again, after showing what that "
               "changes: after an update of the add-on, into its new version");
    text +=
        "       changer list [--json]                   the groups, their options with their files, both forms\n"
        "       changer check [--json]                  every reason an install or a window would fail here;\n"
        "                                               exit 1 when there is one\n"
        "       changer status [--json]                 which option each block and the secondary file hold now;\n"
        "                                               exit 1 when a marker is missing or a file it needs\n"
        "                                               cannot be read (a block that matches no option is 0)\n";
    usageEntry(text, "       changer describe " + names, "the tool as a tool file, to edit and use with --tool");
    usageEntry(text, "       changer init", "a first tool file for the add-on in this folder: its settings file's blocks, "
                                            "the snippets of each folder as a group's options, their pictures");
    usageEntry(text, "       changer --tool FILE pack OUT.zip [--check] [--window EXE]",
               "for authors: every check, then the release players unzip into the add-on's folder (its files, the "
               "window EXE, by default changerwindow.exe beside changer, under FILE's name, and a guide); with "
               "--check, unpacked in a fresh folder and installed from there");
    text +=
        "       changer --help | --version\n"
        "Run it in the add-on's folder, or name the folder with -C. An install's exit status: 0 every chosen\n"
        "option is in the files; 1 refused or failed (the last line says whether anything changed);\n"
        "2 usage error, or a faulty tool file (nothing touched).\n";
    return text;
}

void printList(const Run& run) {
    for (const Tool* tool : run.set.tools) {
        std::fprintf(run.out, "%s  (%s)%s%s\n", tool->name, tool->window.title, tool->version ? ", version " : "",
                     tool->version ? tool->version : "");
        std::string numbers = "  changer " + std::string(tool->name), names = numbers;
        for (const Group& group : tool->groups) {
            std::fprintf(run.out, "  %-16s %s:", group.key, group.label);
            for (std::size_t i = 0; i < group.options.size(); ++i)
                std::fprintf(run.out, "  %zu=%s", i + 1, optionKey(group.options[i]).c_str());
            std::fprintf(run.out, "\n");
            // Which files each option brings, for authors.
            for (std::size_t i = 0; i < group.options.size(); ++i) {
                const Option& option = group.options[i];
                std::fprintf(run.out, "  %-16s   %zu=%s: %s%s%s\n", "", i + 1, optionKey(option).c_str(), option.snippet,
                             *option.snippet ? ", " : "", option.preview);
                if (option.description) std::fprintf(run.out, "  %-16s     %s\n", "", option.description);
            }
            numbers += " 1";
            names += " " + namedChoice(group, 0);
        }
        std::fprintf(run.out, "  e.g.\n%s\n%s\n\n", numbers.c_str(), names.c_str());
    }
}

// What the install would write: each new backup in a line, each other file as a diff that
// patch -p1 applies to the folder. A diff that cannot be made is said on a line of its own; the
// verdict stays the install's.
void printPrepared(const Run& run, const InstallReport& report) {
    for (const PreparedFile& file : report.prepared) {
        if (!file.copyOf.empty()) {
            std::fprintf(run.out, "would write %s: the current %s\n", file.file.c_str(), file.copyOf.c_str());
            continue;
        }
        std::string error = file.unavailable;
        if (error.empty()) {
            IoFailure why;
            const bool exists = regularFileExists(file.target, why);
            std::fflush(run.out);
            if (writeUnifiedDiff(exists ? file.target : "", file.prepared, exists ? "a/" + file.file : "/dev/null",
                                 "b/" + file.file, run.out, error))
                continue;
        }
        std::fflush(run.out);
        std::fprintf(run.err, "changer: %s: the changes cannot be shown (%s); the install would still write it\n",
                     file.file.c_str(), error.c_str());
    }
}

// What an install or a restore did, or would do; its exit status.
template <class Summary>
int printOutcome(const Run& run, const InstallReport& report, bool dryRun, const char* what, const char* success,
                 Summary summary) {
    if (dryRun) printPrepared(run, report);
    for (const std::string& note : report.notes) std::fprintf(run.out, "changer: %s\n", note.c_str());
    if (report.ok()) {
        std::fprintf(run.out, "%s\n", dryRun ? ("would " + std::string(what)).c_str() : success);
        summary();
        if (dryRun) std::fprintf(run.out, "dry run: nothing was written\n");
        return 0;
    }
    for (const Problem& problem : report.problems) std::fprintf(run.err, "changer: %s\n", describe(problem).c_str());
    std::fprintf(run.err, "changer: the %s %s; %s\n", what, dryRun ? "would not complete" : "did not complete",
                 dryRun ? "nothing was written" : outcome(report).c_str());
    return 1;
}

int install(const Run& run, const Command& command) {
    InstallOptions options;
    options.dryRun = command.dryRun;
    options.finishLater = true;
    options.neighbours = run.set.tools;
    // Groups the player did not name keep what they hold, read under the install's lock; a
    // named group whose block holds no option is said, since its lines go.
    options.fillChoices = keptChoices(*command.tool);
    std::vector<int> chosen;
    InstallReport report = changer::install(*command.tool, command.choices.data(), options, &chosen);
    for (std::string& note : unmatchedNotes(*command.tool, report, command.dryRun)) report.notes.push_back(std::move(note));
    const int status = printOutcome(run, report, command.dryRun, "install", command.tool->window.success, [&] {
        // Each group with what it holds now, so a misplaced number shows at once.
        if (!command.quiet) std::fprintf(run.out, "%s\n", choicesText(*command.tool, chosen).c_str());
    });
    // Said, and on disk: freeing the old backup need not keep the player waiting.
    finishAfterReport(report);
    return status;
}

// The last install's choices of each tool (or the one named), each installed as an install of its
// own once the dry run has shown what it changes.
int reinstall(const Run& run, const Command& command) {
    const std::vector<const Tool*> tools = command.tool ? std::vector<const Tool*>{command.tool} : run.set.tools;
    int status = 0;
    bool any = false;
    for (const Tool* tool : tools) {
        std::vector<std::string> last;
        std::vector<Problem> problems;
        if (lastChoices(*tool, run.set.tools, last, problems) == LastChange::Refused) {
            for (const Problem& problem : problems) std::fprintf(run.err, "changer: %s\n", describe(problem).c_str());
            std::fprintf(run.err, "changer: the reinstall did not complete; nothing was changed\n");
            return 1;
        }
        const Reinstall choices = reinstallChoices(*tool, last);
        if (!choices.known) continue;
        any = true;
        std::fprintf(run.out, "changer: %s: the choices of its last install: %s\n", tool->name,
                     choicesText(*tool, choices.choices).c_str());
        for (const std::string& note : choices.notes) std::fprintf(run.out, "changer: %s\n", note.c_str());
        Command again = command;
        again.kind = Command::Install;
        again.tool = tool;
        again.choices = choices.choices;
        again.dryRun = true;
        std::fprintf(run.out, "changer: %s: what installing them changes:\n", tool->name);
        if (install(run, again) != 0) {
            if (!command.dryRun)
                std::fprintf(run.err, "changer: the reinstall of %s did not complete; nothing was changed\n", tool->name);
            status = 1;
            continue;
        }
        if (command.dryRun) continue;
        again.dryRun = false;
        if (install(run, again) != 0) status = 1;
    }
    if (!any) {
        std::fprintf(run.err, "changer: there is nothing to reinstall: no install %shere kept its choices "
                              "(installs by an older changer did not); nothing was changed\n",
                     command.tool ? ("of " + std::string(command.tool->name) + " ").c_str() : "");
        return 1;
    }
    return status;
}

int restoreFiles(const Run& run, const Command& command) {
    InstallOptions options;
    options.dryRun = command.dryRun;
    options.finishLater = true;
    InstallReport report =
        changer::restore(run.set.tools, command.original ? RestoreFrom::Originals : RestoreFrom::Backups, options);
    const int status =
        printOutcome(run, report, command.dryRun, "restore", command.original ? "originals restored" : "restored", [] {});
    finishAfterReport(report);
    return status;
}

// What an install that was interrupted left is put back before status or check reads the
// folder; false, having said why, when it cannot be.
bool finishInterrupted(const Run& run) {
    InstallReport report;
    const bool finished = finishUnfinished(run.set.tools, report);
    for (const std::string& note : report.notes) std::fprintf(run.err, "changer: %s\n", note.c_str());
    for (const Problem& problem : report.problems) std::fprintf(run.err, "changer: %s\n", describe(problem).c_str());
    return finished;
}

// The files status reads (the settings files, snippets and variants) stay inside the folder:
// false, having said which do not.
bool readsInside(const Run& run, const Addon& addon) {
    std::vector<std::string> files;
    const auto add = [&](const std::string& file) {
        if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
    };
    for (const Tool* tool : addon.tools) {
        add(tool->spliced.file);
        if (tool->wholeFile) add(tool->wholeFile->file);
    }
    for (const TableFile& file : tableFiles(addon.tools))
        if (file.kind == TableFile::Snippet || file.kind == TableFile::Variant) add(file.path);
    std::vector<Problem> problems;
    Guard(run.set.tools).checkReads(files, problems);
    for (const Problem& problem : problems) std::fprintf(run.err, "changer: %s\n", describe(problem).c_str());
    return problems.empty();
}

// A name given on the command line, from the folder changer starts in, before -C moves.
std::string fromStart(const std::string& name) {
    if (name.empty()) return name;
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(std::filesystem::u8path(name), error);
    return error ? name : path.lexically_normal().u8string();
}

int pack(const Run& run, const Command& command, const PackRequest& request) {
    const ChangerCommand changer = [&](const std::vector<std::string>& args) {
        return runChanger(args, builtInToolSet(), run.out, run.err);
    };
    return runPack(*command.tool, request, changer, run.out, run.err);
}

int runCommand(const Run& run, const Command& command) {
    const PackRequest request{fromStart(command.toolFile), fromStart(command.packOut), fromStart(command.window),
                              command.packCheck};
    std::string why;
    if (!command.directory.empty() && !enterFolder(command.directory, why)) {
        std::fprintf(run.err, "changer: cannot work in '%s': %s\n", command.directory.c_str(), why.c_str());
        return 2;
    }
    // Commands that read or write the add-on say at once when it is not here, before anything
    // could leave a file (the install's lock) in a folder that is not the add-on's.
    const bool readsAddon = command.kind == Command::Install || command.kind == Command::Restore ||
                            command.kind == Command::Reinstall || command.kind == Command::Check ||
                            command.kind == Command::Status || command.kind == Command::Pack;
    if (readsAddon && !inAddonFolder(command.kind == Command::Install ? std::vector<const Tool*>{command.tool} : run.set.tools,
                                     run.err))
        return 1;
    switch (command.kind) {
    case Command::Install: return install(run, command);
    case Command::Restore: return restoreFiles(run, command);
    case Command::Reinstall: return reinstall(run, command);
    case Command::List:
        if (command.json) std::fputs(listJson(run.set.tools).c_str(), run.out);
        else printList(run);
        return 0;
    case Command::Check:
    case Command::Status: {
        if (!finishInterrupted(run)) return 1;
        // Of the tools whose add-on is here: another add-on's files are not missing from this one.
        Addon addon = addonInFolder(run.set.tools);
        addon.toolFile = run.set.loaded != nullptr;
        if (command.kind == Command::Check) return runCheck(addon, command.json, run.out);
        return readsInside(run, addon) ? runStatus(addon, command.json, run.out, run.err) : 1;
    }
    case Command::Pack: return finishInterrupted(run) ? pack(run, command, request) : 1;
    case Command::Describe: std::fputs(describeTool(*command.tool).c_str(), run.out); return 0;
    case Command::Init: {
        std::string error;
        const std::string text = initToolFile(error);
        if (text.empty()) std::fprintf(run.err, "changer: %s\n", error.c_str());
        std::fputs(text.c_str(), run.out);
        return text.empty() ? 1 : 0;
    }
    case Command::Help: std::fputs(usageText(run.set.tools).c_str(), run.out); return 0;
    case Command::Version: std::fprintf(run.out, "changer %s\n", CHANGER_VERSION); return 0;
    case Command::UsageError: {
        // A word that is no built-in tool may be the player's own tool, which needs its file.
        const std::string hint =
            command.unknownWord.empty() || !command.toolFile.empty() ? "" : toolFileHint(command.unknownWord);
        std::fprintf(run.err, "changer: %s%s\n(see 'changer --help')\n", command.error.c_str(), hint.c_str());
        return 2;
    }
    }
    return 2;
}

}  // namespace

ToolSet builtInToolSet() { return {{kAllTools.begin(), kAllTools.end()}, nullptr}; }

bool loadToolSet(const std::string& file, ToolSet& set, std::string& error) {
    ToolFileError fault;
    // Its texts in the player's language, as the window shows them.
    std::shared_ptr<const Tool> tool = readToolFile(file, fault, playerLanguages());
    if (!tool) {
        error = fault.text();
        return false;
    }
    set.tools = {tool.get()};
    set.loaded = std::move(tool);
    return true;
}

int runChanger(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    return runChanger(args, builtInToolSet(), out, err);
}

int runChanger(const std::vector<std::string>& args, const ToolSet& builtIn, std::FILE* out, std::FILE* err) {
    // The tool file comes first, from the folder changer starts in: the command's words are its
    // tool's, and a faulty file stops the run before -C or any command reads the add-on.
    ToolSet set = builtIn;
    const std::string toolFile = toolFileArgument(args);
    std::string error;
    if (!toolFile.empty() && !loadToolSet(toolFile, set, error)) {
        std::fprintf(err, "changer: %s\n", error.c_str());
        return 2;
    }
    return runCommand({set, out, err}, parseArguments(args, set.tools));
}

}  // namespace changer

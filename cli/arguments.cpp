#include "arguments.h"

#include "letters.h"
#include "toolfile.h"

#include <algorithm>
#include <cctype>

namespace changer {

namespace {

// A name as typed, with what may vary dropped: case in any language, blanks, quotes, apostrophes
// (typographic ones too), hyphens and commas. Any other character stays, so that "o×n" or "o.n"
// is not "on".
std::string folded(const std::string& text) {
    std::u32string kept;
    for (char32_t c : characters(text))
        if (std::u32string_view(U" \t\"'-,\u2018\u2019\u201C\u201D").find(c) == std::u32string_view::npos) kept += c;
    return foldedCase(utf8Of(kept));
}

// 1 to `count` from a decimal number; 0 for anything else.
int parseValue(const std::string& text, std::size_t count) {
    // Three digits at most, so `value` stays below 1000 and cannot overflow: "007" is still 7,
    // "0007" is refused.
    if (text.empty() || text.size() > 3) return 0;
    int value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && static_cast<std::size_t>(value) <= count ? value : 0;
}

// The group a typed name means: its key or its window label, folded.
const Group* findGroup(const Tool& tool, const std::string& word, std::size_t& index) {
    const std::string name = folded(word);
    // `index` is left at the match, or at groups.size() when there is none; the first match wins.
    for (index = 0; index < tool.groups.size(); ++index) {
        const Group& group = tool.groups[index];
        // An empty name, as from "=on", must match nothing, not even a label that folds to
        // nothing.
        if (!name.empty() && (name == folded(group.key) || name == folded(group.label))) return &group;
    }
    return nullptr;
}

std::string groupNames(const Tool& tool) {
    std::string names;
    for (const Group& group : tool.groups) names += (names.empty() ? "" : ", ") + std::string(group.key);
    return names;
}

// Gives both forms optionValue() takes, the key and the number from 1: "on (1), off (2)".
std::string optionNames(const Group& group) {
    std::string names;
    for (std::size_t i = 0; i < group.options.size(); ++i)
        names += (i == 0 ? "" : ", ") + optionKey(group.options[i]) + " (" + std::to_string(i + 1) + ")";
    return names;
}

const Tool* findByName(const std::vector<const Tool*>& tools, const std::string& name) {
    for (const Tool* tool : tools)
        if (folded(name) == folded(tool->name)) return tool;
    return nullptr;
}

std::string toolNames(const std::vector<const Tool*>& tools) {
    std::string names;
    for (const Tool* tool : tools) names += (names.empty() ? "" : ", ") + std::string(tool->name);
    return names;
}

Command commandOf(Command::Kind kind) {
    Command command;
    command.kind = kind;
    return command;
}

// The kind stays at its default, UsageError.
Command usageError(std::string error) {
    Command command;
    command.error = std::move(error);
    return command;
}

Command parseInstall(const Tool& tool, const std::vector<std::string>& words) {
    Command command;
    command.kind = Command::Install;
    command.tool = &tool;
    command.choices.assign(tool.groups.size(), 0);
    const std::string counted = std::to_string(tool.groups.size());
    if (words.empty())
        return usageError("'" + std::string(tool.name) + "' takes " + counted +
                          " numbers, one per group in 'changer list' order, or group=option for the groups to change");

    const bool named = words.front().find('=') != std::string::npos;
    for (const std::string& word : words)
        if ((word.find('=') != std::string::npos) != named)
            return usageError("give the choices all as numbers or all as group=option, not mixed");
    if (!named && words.size() != tool.groups.size())
        return usageError("'" + std::string(tool.name) + "' takes " + counted + " numbers, one per group in 'changer list' order; got " +
                          std::to_string(words.size()) + " (name the groups, e.g. " + namedChoice(tool.groups[0], 0) +
                          ", to change only some)");

    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (!named) {
            // A number, or the option's name: wherever a value stands, either does.
            const Group& group = tool.groups[i];
            const int value = optionValue(group, word);
            if (value == 0) return usageError("'" + word + "' is not an option of " + group.key + "; options: " + optionNames(group));
            command.choices[i] = value;
            continue;
        }
        const auto equals = word.find('=');
        std::size_t g = 0;
        const Group* group = findGroup(tool, word.substr(0, equals), g);
        if (!group)
            return usageError("'" + word.substr(0, equals) + "' is not a group of '" + tool.name + "'; groups: " + groupNames(tool));
        if (command.choices[g] != 0) return usageError("'" + std::string(group->key) + "' is chosen twice");
        const int value = optionValue(*group, word.substr(equals + 1));
        if (value == 0)
            return usageError("'" + word.substr(equals + 1) + "' is not an option of " + group->key + "; options: " +
                              optionNames(*group));
        command.choices[g] = value;
    }
    return command;
}

}  // namespace

std::string optionName(const char* label) { return labelKey(label); }

// `option` counts from 0 and is not checked here; a caller holding a value from `felni` subtracts
// 1 first.
std::string namedChoice(const Group& group, std::size_t option) {
    return std::string(group.key) + "=" + optionKey(group.options[option]);
}

int optionValue(const Group& group, const std::string& word) {
    // Digits are a number: no key is one, and a label of digits would hide the option numbered so.
    if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos) return parseValue(word, group.options.size());
    const std::string name = folded(word);
    for (std::size_t i = 0; i < group.options.size(); ++i)
        // As labelled, or as `changer list` writes it (which turns other marks into hyphens).
        if (!name.empty() && (folded(group.options[i].label) == name || folded(optionKey(group.options[i])) == name))
            return static_cast<int>(i + 1);
    return parseValue(word, group.options.size());
}

std::string choicesText(const Tool& tool, const std::vector<int>& choices) {
    std::string text;
    for (std::size_t g = 0; g < tool.groups.size() && g < choices.size(); ++g) {
        if (choices[g] < 1 || static_cast<std::size_t>(choices[g]) > tool.groups[g].options.size()) continue;
        text += (text.empty() ? "" : " ") + namedChoice(tool.groups[g], static_cast<std::size_t>(choices[g] - 1));
    }
    return text;
}

namespace {

// The options of a command line, which may stand anywhere, and the rest: the command and its words.
struct Scanned {
    Command::Kind early = Command::UsageError;  // Help or Version, which need nothing else
    std::string error;
    std::vector<std::string> words;
    bool dryRun = false, quiet = false, json = false, original = false, check = false;
    std::string directory, toolFile, window;
};

Scanned scan(const std::vector<std::string>& args) {
    Scanned s;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            s.early = Command::Help;
            return s;
        }
        if (arg == "--version") {
            s.early = Command::Version;
            return s;
        }
        if (arg == "--dry-run") s.dryRun = true;
        else if (arg == "--quiet" || arg == "-q") s.quiet = true;
        else if (arg == "--json") s.json = true;
        else if (arg == "--original") s.original = true;
        else if (arg == "--check") s.check = true;
        else if (arg == "--window" || arg.compare(0, 9, "--window=") == 0) {
            if (arg == "--window" && i + 1 < args.size()) s.window = args[++i];
            else if (arg != "--window") s.window = arg.substr(9);
            if (s.window.empty()) {
                s.error = "--window needs the window program";
                return s;
            }
        }
        else if (arg == "-C") {
            if (i + 1 == args.size() || args[i + 1].empty()) {
                s.error = "-C needs a folder";
                return s;
            }
            s.directory = args[++i];
        } else if (arg.size() > 2 && arg.compare(0, 2, "-C") == 0) s.directory = arg.substr(2);
        else if (arg == "--tool" || arg.compare(0, 7, "--tool=") == 0) {
            // One tool replaces the built-in ones; a second would leave one of them unused.
            if (!s.toolFile.empty()) {
                s.error = "--tool is given twice";
                return s;
            }
            if (arg == "--tool" && i + 1 < args.size()) s.toolFile = args[++i];
            else if (arg != "--tool") s.toolFile = arg.substr(7);
            if (s.toolFile.empty()) {
                s.error = "--tool needs a tool file";
                return s;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            s.error = "unknown option '" + arg + "'";
            return s;
        } else s.words.push_back(arg);
    }
    return s;
}

}  // namespace

// Shares scan() with parseArguments(), so both agree on the file. A --tool after --help or
// --version is not seen, because the scan has stopped by then.
std::string toolFileArgument(const std::vector<std::string>& args) {
    const Scanned scanned = scan(args);
    // With --help the tool file before it still counts: the usage text is its tool's.
    return scanned.error.empty() ? scanned.toolFile : std::string();
}

Command parseArguments(const std::vector<std::string>& args, const std::vector<const Tool*>& tools) {
    const Scanned scanned = scan(args);
    if (scanned.early != Command::UsageError) return commandOf(scanned.early);
    if (!scanned.error.empty()) return usageError(scanned.error);
    std::vector<std::string> words = scanned.words;
    const bool dryRun = scanned.dryRun, quiet = scanned.quiet, json = scanned.json, original = scanned.original;
    const std::string& directory = scanned.directory;
    if (words.empty()) return usageError("no command given");
    const std::string verb = words.front();
    words.erase(words.begin());

    Command command;
    if (verb == "help") return commandOf(Command::Help);
    if (original && verb != "restore") return usageError("'--original' goes with restore");
    if ((scanned.check || !scanned.window.empty()) && verb != "pack")
        return usageError("'" + std::string(scanned.check ? "--check" : "--window") + "' goes with pack");
    if (verb == "pack") {
        if (scanned.toolFile.empty()) return usageError("'pack' packs the add-on of a tool file: give it with --tool FILE");
        if (words.size() != 1 || words.front().empty()) return usageError("'pack' takes one zip to write, e.g. pack release.zip");
        if (dryRun || quiet || json)
            return usageError("'" + std::string(dryRun ? "--dry-run" : quiet ? "--quiet" : "--json") + "' does not go with pack");
        command = commandOf(Command::Pack);
        command.tool = tools.front();
        command.packOut = words.front();
        command.packCheck = scanned.check;
        command.window = scanned.window;
        command.directory = directory;
        command.toolFile = scanned.toolFile;
        return command;
    }
    if (verb == "restore") {
        if (!words.empty()) return usageError("'restore' takes no arguments");
        if (quiet || json) return usageError("'" + std::string(quiet ? "--quiet" : "--json") + "' goes with an install or list, status, check");
        command = commandOf(Command::Restore);
        command.original = original;
        command.dryRun = dryRun;
        command.directory = directory;
        command.toolFile = scanned.toolFile;
        return command;
    }
    if (verb == "reinstall") {
        if (words.size() > 1) return usageError("'reinstall' takes at most one tool name; tools: " + toolNames(tools));
        if (json) return usageError("'--json' goes with list, status or check");
        command = commandOf(Command::Reinstall);
        if (!words.empty()) {
            command.tool = findByName(tools, words.front());
            if (!command.tool) return usageError("'" + words.front() + "' is not a tool; tools: " + toolNames(tools));
        }
        command.dryRun = dryRun;
        command.quiet = quiet;
        command.directory = directory;
        command.toolFile = scanned.toolFile;
        return command;
    }
    if (verb == "describe") {
        if (dryRun || quiet || json)
            return usageError("'" + std::string(dryRun ? "--dry-run" : quiet ? "--quiet" : "--json") + "' does not go with describe");
        if (words.size() != 1) return usageError("'describe' takes one tool name; tools: " + toolNames(tools));
        command = commandOf(Command::Describe);
        command.tool = findByName(tools, words.front());
        if (!command.tool) return usageError("'" + words.front() + "' is not a tool; tools: " + toolNames(tools));
        command.directory = directory;
        command.toolFile = scanned.toolFile;
        return command;
    }
    if (verb == "init") {
        // A first tool file from the folder: no tool yet to take from --tool.
        if (!words.empty()) return usageError("'init' takes no arguments");
        if (dryRun || quiet || json || !scanned.toolFile.empty())
            return usageError("'" + std::string(dryRun ? "--dry-run" : quiet ? "--quiet" : json ? "--json" : "--tool") +
                              "' does not go with init");
        command = commandOf(Command::Init);
        command.directory = directory;
        return command;
    }
    if (verb == "list" || verb == "check" || verb == "status") {
        if (!words.empty()) return usageError("'" + verb + "' takes no arguments");
        command = commandOf(verb == "list" ? Command::List : verb == "check" ? Command::Check : Command::Status);
        if (dryRun || quiet) return usageError("'" + std::string(dryRun ? "--dry-run" : "--quiet") + "' goes with an install, not '" + verb + "'");
    } else {
        const Tool* tool = findByName(tools, verb);
        if (!tool) {
            command = usageError("unknown command '" + verb + "'; commands: " + toolNames(tools) + ", list, status, check, restore, reinstall, describe, init, pack");
            command.unknownWord = verb;
            command.toolFile = scanned.toolFile;
            return command;
        }
        command = parseInstall(*tool, words);
        if (command.kind == Command::UsageError) return command;
        if (json) return usageError("'--json' goes with list, status or check");
    }
    command.dryRun = dryRun;
    command.quiet = quiet;
    command.json = json;
    command.directory = directory;
    command.toolFile = scanned.toolFile;
    return command;
}

}  // namespace changer

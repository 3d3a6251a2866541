#include "arguments.h"

#include "toolfile.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace changer {

namespace {

// A name as typed, with what may vary dropped: case, blanks, quotes, apostrophes (typographic
// ones too), hyphens and commas. Any other character stays, so that "o×n" or "o.n" is not "on".
std::string folded(const std::string& text) {
    static const std::string kTypographic[] = {"\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9C", "\xE2\x80\x9D"};
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '-' || c == ',') continue;
        const auto typographic = std::find_if(std::begin(kTypographic), std::end(kTypographic),
                                              [&](const std::string& mark) { return text.compare(i, mark.size(), mark) == 0; });
        if (typographic != std::end(kTypographic)) {
            i += typographic->size() - 1;
            continue;
        }
        result += static_cast<char>(std::tolower(c));
    }
    return result;
}

// 1 to `count` from a decimal number; 0 for anything else.
int parseValue(const std::string& text, std::size_t count) {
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
    for (index = 0; index < tool.groups.size(); ++index) {
        const Group& group = tool.groups[index];
        if (!name.empty() && (name == folded(group.key) || name == folded(group.label))) return &group;
    }
    return nullptr;
}

std::string groupNames(const Tool& tool) {
    std::string names;
    for (const Group& group : tool.groups) names += (names.empty() ? "" : ", ") + std::string(group.key);
    return names;
}

std::string optionNames(const Group& group) {
    std::string names;
    for (std::size_t i = 0; i < group.options.size(); ++i)
        names += (i == 0 ? "" : ", ") + optionName(group.options[i].label) + " (" + std::to_string(i + 1) + ")";
    return names;
}

Command commandOf(Command::Kind kind) {
    Command command;
    command.kind = kind;
    return command;
}

Command usageError(std::string error) {
    Command command;
    command.error = std::move(error);
    return command;
}

Command parseInstall(const Tool& tool, const std::vector<std::string>& words) {
    Command command;
    command.kind = Command::Install;
    command.tool = &tool;
    command.felni.assign(tool.groups.size(), 0);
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
                          std::to_string(words.size()) + " (name the groups, e.g. lights=on, to change only some)");

    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (!named) {
            const Group& group = tool.groups[i];
            const int value = parseValue(word, group.options.size());
            if (value == 0) return usageError("'" + word + "' is not an option of " + group.key + "; options: " + optionNames(group));
            command.felni[i] = value;
            continue;
        }
        const auto equals = word.find('=');
        std::size_t g = 0;
        const Group* group = findGroup(tool, word.substr(0, equals), g);
        if (!group)
            return usageError("'" + word.substr(0, equals) + "' is not a group of '" + tool.name + "'; groups: " + groupNames(tool));
        if (command.felni[g] != 0) return usageError("'" + std::string(group->key) + "' is chosen twice");
        const int value = optionValue(*group, word.substr(equals + 1));
        if (value == 0)
            return usageError("'" + word.substr(equals + 1) + "' is not an option of " + group->key + "; options: " +
                              optionNames(*group));
        command.felni[g] = value;
    }
    return command;
}

}  // namespace

std::string optionName(const char* label) { return labelKey(label); }

int optionValue(const Group& group, const std::string& word) {
    const std::string name = folded(word);
    for (std::size_t i = 0; i < group.options.size(); ++i)
        // As labelled, or as `changer list` writes it (which turns other marks into hyphens).
        if (!name.empty() && (folded(group.options[i].label) == name || folded(optionName(group.options[i].label)) == name))
            return static_cast<int>(i + 1);
    return parseValue(word, group.options.size());
}

std::string choicesText(const Tool& tool, const std::vector<int>& felni) {
    std::string text;
    for (std::size_t g = 0; g < tool.groups.size() && g < felni.size(); ++g) {
        if (felni[g] < 1 || static_cast<std::size_t>(felni[g]) > tool.groups[g].options.size()) continue;
        text += (text.empty() ? "" : " ") + std::string(tool.groups[g].key) + "=" +
                optionName(tool.groups[g].options[felni[g] - 1].label);
    }
    return text;
}

Command parseArguments(const std::vector<std::string>& args, const std::vector<const Tool*>& tools) {
    // Options may stand anywhere; the rest are the command and its words.
    std::vector<std::string> words;
    bool dryRun = false, quiet = false, json = false, original = false;
    std::string directory;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") return commandOf(Command::Help);
        if (arg == "--version") return commandOf(Command::Version);
        if (arg == "--dry-run") dryRun = true;
        else if (arg == "--quiet" || arg == "-q") quiet = true;
        else if (arg == "--json") json = true;
        else if (arg == "--original") original = true;
        else if (arg == "-C") {
            if (i + 1 == args.size() || args[i + 1].empty()) return usageError("-C needs a folder");
            directory = args[++i];
        } else if (arg.size() > 2 && arg.compare(0, 2, "-C") == 0) directory = arg.substr(2);
        else if (!arg.empty() && arg[0] == '-') return usageError("unknown option '" + arg + "'");
        else words.push_back(arg);
    }
    if (words.empty()) return usageError("no command given");
    const std::string verb = words.front();
    words.erase(words.begin());

    Command command;
    if (verb == "help") return commandOf(Command::Help);
    if (original && verb != "restore") return usageError("'--original' goes with restore");
    if (verb == "restore") {
        if (!words.empty()) return usageError("'restore' takes no arguments");
        if (quiet || json) return usageError("'" + std::string(quiet ? "--quiet" : "--json") + "' goes with an install or list, status, check");
        command = commandOf(Command::Restore);
        command.original = original;
        command.dryRun = dryRun;
        command.directory = directory;
        return command;
    }
    if (verb == "list" || verb == "check" || verb == "status") {
        if (!words.empty()) return usageError("'" + verb + "' takes no arguments");
        command = commandOf(verb == "list" ? Command::List : verb == "check" ? Command::Check : Command::Status);
        if (dryRun || quiet) return usageError("'" + std::string(dryRun ? "--dry-run" : "--quiet") + "' goes with an install, not '" + verb + "'");
    } else {
        const Tool* tool = nullptr;
        for (const Tool* candidate : tools)
            if (verb == candidate->name) tool = candidate;
        if (!tool) return usageError("unknown command '" + verb + "'");
        command = parseInstall(*tool, words);
        if (command.kind == Command::UsageError) return command;
        if (json) return usageError("'--json' goes with list, status or check");
    }
    command.dryRun = dryRun;
    command.quiet = quiet;
    command.json = json;
    command.directory = directory;
    return command;
}

}  // namespace changer

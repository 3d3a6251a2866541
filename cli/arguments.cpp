#include "arguments.h"

#include <cctype>

namespace changer {

namespace {

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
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

// An option's value from its name or its number; 0 when the group has no such option.
int optionValue(const Group& group, const std::string& word) {
    for (std::size_t i = 0; i < group.options.size(); ++i)
        if (optionName(group.options[i].label) == lower(word)) return static_cast<int>(i + 1);
    return parseValue(word, group.options.size());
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
    if (words.size() != tool.groups.size())
        return usageError("'" + std::string(tool.name) + "' takes " + counted + " choices, one per group; got " +
                          std::to_string(words.size()));

    const bool named = words.front().find('=') != std::string::npos;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        const auto equals = word.find('=');
        if ((equals != std::string::npos) != named)
            return usageError("give all " + counted + " choices as numbers or all as group=option, not mixed");
        if (!named) {
            const Group& group = tool.groups[i];
            const int value = parseValue(word, group.options.size());
            if (value == 0)
                return usageError("'" + word + "' is not an option of " + group.key + " (1 to " +
                                  std::to_string(group.options.size()) + ")");
            command.felni[i] = value;
            continue;
        }
        const std::string key = lower(word.substr(0, equals));
        std::size_t g = 0;
        while (g < tool.groups.size() && key != tool.groups[g].key) ++g;
        if (g == tool.groups.size()) return usageError("'" + key + "' is not a group of '" + tool.name + "'");
        if (command.felni[g] != 0) return usageError("'" + key + "' is chosen twice");
        const int value = optionValue(tool.groups[g], word.substr(equals + 1));
        if (value == 0) return usageError("'" + word.substr(equals + 1) + "' is not an option of " + key);
        command.felni[g] = value;
    }
    return command;
}

}  // namespace

std::string optionName(const char* label) {
    std::string name;
    for (const char* p = label; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (std::isalnum(c))
            name += static_cast<char>(std::tolower(c));
        else if (c != '\'' && !name.empty() && name.back() != '-')
            name += '-';
    }
    while (!name.empty() && name.back() == '-') name.pop_back();
    return name;
}

Command parseArguments(const std::vector<std::string>& args, const std::vector<const Tool*>& tools) {
    if (args.empty()) return usageError("no command given");
    const std::string& verb = args.front();
    if (verb == "--help" || verb == "-h" || verb == "help") return commandOf(Command::Help);
    if (verb == "--version") return commandOf(Command::Version);
    if (verb == "list") {
        if (args.size() > 1) return usageError("'list' takes no arguments");
        return commandOf(Command::List);
    }
    if (verb == "check" || verb == "status") {
        if (args.size() > 1) return usageError("'" + verb + "' takes no arguments");
        return commandOf(verb == "check" ? Command::Check : Command::Status);
    }
    for (const Tool* tool : tools) {
        if (verb != tool->name) continue;
        std::vector<std::string> words;
        bool dryRun = false;
        for (auto word = args.begin() + 1; word != args.end(); ++word) {
            if (*word == "--dry-run")
                dryRun = true;
            else
                words.push_back(*word);
        }
        Command command = parseInstall(*tool, words);
        command.dryRun = dryRun;
        return command;
    }
    return usageError("unknown command '" + verb + "'");
}

}  // namespace changer

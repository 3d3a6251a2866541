// The command line of `changer`, parsed without touching any file.
#pragma once

#include "tooltable.h"

#include <string>
#include <vector>

namespace changer {

struct Command {
    enum Kind { Install, Restore, Reinstall, List, Check, Status, Describe, Init, Pack, Help, Version, UsageError } kind = UsageError;
    const Tool* tool = nullptr;  // Install, Describe: which tool; Reinstall: the one named, else every tool
    // Install: one value per group, in group order; 0 for a group the named form left out, which
    // keeps the option it holds now.
    std::vector<int> choices;
    bool dryRun = false;     // Install, Restore, Reinstall: show what would change, write nothing
    bool quiet = false;      // Install, Reinstall: no summary of the groups after the success text
    bool json = false;       // List, Check, Status: one JSON document instead of text
    bool original = false;   // Restore: the originals the first install kept, not the backups
    std::string directory;   // -C: the add-on's folder, when not the current one
    std::string toolFile;    // --tool: the file whose tool replaces the built-in ones
    std::string packOut;     // Pack: the zip to write
    bool packCheck = false;  // Pack: then unpack it in a fresh folder and install from there
    std::string window;      // Pack: --window, the window program to ship; empty: the one beside changer
    std::string error;       // UsageError: what is wrong
    std::string unknownWord; // UsageError: the command word that names nothing known, if that is what is wrong
};

// `tools` are the tools the command knows, by their `name`: the built-in ones, or the one the
// --tool file describes (see toolFileArgument).
Command parseArguments(const std::vector<std::string>& args, const std::vector<const Tool*>& tools);

// The file --tool names ("" when none, or when the command line is wrong: parseArguments says
// how). Its tool has to be read before the rest is parsed, since the command words are its own.
std::string toolFileArgument(const std::vector<std::string>& args);

// The named form of one choice, for examples: "lights=on".
std::string namedChoice(const Group& group, std::size_t option);

// A label as a command-line word: "Not Used" -> "not-used", "80's" -> "80s".
std::string optionName(const char* label);

// The option of `group` that `word` names (its key or label as a player types it, ignoring case
// in any language, blanks, quotes, apostrophes and hyphens; or its number); 0 if none.
int optionValue(const Group& group, const std::string& word);

// "front-carplate=on lights=off ...": the choices in `choices` as the named form writes them.
std::string choicesText(const Tool& tool, const std::vector<int>& choices);

}  // namespace changer

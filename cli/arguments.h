// The command line of `changer`, parsed without touching any file.
#pragma once

#include "tooltable.h"

#include <string>
#include <vector>

namespace changer {

struct Command {
    enum Kind { Install, List, Check, Status, Help, Version, UsageError } kind = UsageError;
    const Tool* tool = nullptr;  // Install: which tool
    std::vector<int> felni;      // Install: one value per group, in group order
    bool dryRun = false;         // Install: show what would change, write nothing
    std::string error;           // UsageError: what is wrong
};

// `tools` are the tools the command knows, by their `name`.
Command parseArguments(const std::vector<std::string>& args, const std::vector<const Tool*>& tools);

// A label as a command-line word: "Not Used" -> "not-used", "80's" -> "80s".
std::string optionName(const char* label);

}  // namespace changer

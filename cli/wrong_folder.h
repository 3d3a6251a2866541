// The words for a run that cannot be meant as given: changer started outside the add-on's
// folder, or with a command word that is no tool of the ones it knows.
#pragma once

#include "tooltable.h"

#include <cstdio>
#include <string>
#include <vector>

namespace changer {

// Whether the add-on of `tools` is in the working folder; when it is not, says so once on
// `err`, with the ways to name the right folder or tool. Nothing is read or written there.
bool inAddonFolder(const std::vector<const Tool*>& tools, std::FILE* err);

// What to say after "unknown command 'WORD'": a tool of the player's own goes with --tool,
// naming a .toml file in the working folder when there is one (WORD.toml first).
std::string toolFileHint(const std::string& word);

}  // namespace changer

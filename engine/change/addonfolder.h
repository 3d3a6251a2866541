// Whether a program runs in the add-on's folder at all, asked before anything else is done
// there: a folder without the add-on gets one plain sentence and no lock file.
#pragma once

#include "tooltable.h"

#include <vector>

namespace changer {

// Whether the current folder holds `tool`'s settings file, or its backup or original (a folder
// that lost the file itself is still the add-on's: a restore brings it back, and the install
// names it). Anything at the name counts: what it is, the install says.
bool addonHere(const Tool& tool);

// Whether any of `tools` finds its add-on here.
bool addonHere(const std::vector<const Tool*>& tools);

}  // namespace changer

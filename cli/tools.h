// Every tool there is, for the programs that serve them all (changer, the demo generator, the
// tests), made from the list in builtin-tools.txt: a new tool is its folder and its line there.
#pragma once

#include "tooltable.h"

namespace changer {

extern const Span<const Tool*> kAllTools;

// The tool whose command-line word is `name`; null if none.
const Tool* findTool(std::string_view name);

}  // namespace changer

// The players' guide `pack` puts in the zip beside the window: where the files go, how to choose
// and undo, and the same from a command line, in the tool's own words.
#pragma once

#include "tooltable.h"

#include <string>

namespace changer {

// `program` is the window's name without ".exe" (the tool file's own name); CR LF line ends,
// for Notepad.
std::string playersGuide(const Tool& tool, const std::string& program);

}  // namespace changer

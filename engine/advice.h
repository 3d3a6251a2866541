// The text a window shows when an install did not complete: what went wrong, what the folder
// holds now, and for each kind of fault the one thing the player can do about it.
#pragma once

#include "report.h"
#include "tooltable.h"

#include <string>

namespace changer {

// The box text for a report with problems. `folder` is the folder the tool runs in (its
// working directory): when the tool's settings file is not there, one line says so, naming
// the folder, instead of a "not found" line for each file.
std::string failureBoxText(const Tool& tool, const InstallReport& report, const std::string& folder);

}  // namespace changer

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

// The same with the box's own words: its first line ("The install did not complete:"), what the
// folder holds now ("Nothing was changed."), and the button whose pressing again the advice names.
struct FailureWords {
    std::string heading, result, button;
};
std::string failureBoxText(const Tool& tool, const InstallReport& report, const std::string& folder,
                           const FailureWords& words);

// outcome(report) as a sentence: "Nothing was changed."
std::string outcomeSentence(const InstallReport& report);

// The box text when the tool's settings file is not in the folder it runs in, shown instead of
// starting an install there (which would leave its lock file behind), in failureBoxText's form. `folder` names that folder; empty when its name is too long for the
// tool to read. `programFolder`, when not empty, is the program's own folder, too long for
// Windows to start a program in, which is why it runs elsewhere.
std::string notHereBoxText(const Tool& tool, const std::string& folder, const std::string& programFolder);

// What an install noted on the way (an interrupted install it put back first, a file it had no
// backup of), a line each after a box's message.
std::string notesText(const InstallReport& report);

}  // namespace changer

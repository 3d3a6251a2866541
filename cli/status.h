// `changer status`: which option each group's block of the main settings file holds now, and
// which variant the secondary settings file is. Nothing here writes a file.
#pragma once

#include "check.h"

#include <cstdio>
#include <string>
#include <vector>

namespace changer {

struct StatusRow {
    std::string tool;   // the tool's command-line word
    std::string item;   // a group's key, or "secondary file"
    std::string state;  // the option label(s) it equals, "edited by hand" or "missing"
    std::vector<int> values;  // a group's options (from 1) whose snippets its blocks equal now
};

struct StatusReport {
    bool settingsRead = false;  // the main settings file was there and could be read
    std::string settingsFailure;  // why not, for a message
    std::vector<StatusRow> rows;  // each tool's groups in group order, then its secondary file
};

StatusReport addonStatus(const Addon& addon);

// One aligned line per row.
std::string statusText(const StatusReport& report);

// `changer status`: prints the rows; 1 when the main settings file could not be read (saying
// why on `err`), else 0: a hand-edited or missing block is a state to report, not a failure.
int runStatus(const Addon& addon, std::FILE* out, std::FILE* err);

}  // namespace changer

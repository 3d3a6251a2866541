// `changer status`: which option each group's block of the main settings file holds now, and
// which variant the secondary settings file is. Files are streamed and compared line by line,
// never read whole. Nothing here writes a file.
#pragma once

#include "addon.h"

#include <cstdio>
#include <string>
#include <vector>

namespace changer {

// A variant the secondary settings file equals: its file and the options of each choosing group
// that pick it.
struct VariantMatch {
    std::string file;
    std::vector<std::pair<std::string, std::vector<int>>> values;  // group key, options from 1
};

// Variant `variant` of the tool's whole file, with the options (from 1) of each choosing group it
// is for.
VariantMatch variantChoices(const Tool& tool, std::size_t variant);

// A row's state when its blocks (or file) equal none of the options (or variants).
constexpr const char* kNoMatch = "matches no option";

struct StatusRow {
    std::string tool;   // the tool's command-line word
    std::string item;   // a group's key, or "secondary file"
    std::string state;  // the option label(s) it equals, "matches no option" or "missing"
    std::vector<int> values;  // a group's options (from 1) whose snippets its blocks equal now
    std::vector<VariantMatch> variants;  // the secondary file: the variants it equals
    // A group whose blocks hold no option: how each differs from its nearest option, as
    // "file:line: words" (a line added or removed by hand, and what an install then does).
    std::vector<std::string> handEdits;
    // A group: the option the tool's last install chose (its key; "" when none is known), and its
    // label, "" when the tool has no such option now.
    std::string lastInstalled, lastInstalledLabel;
    bool changedOutside = false;  // a file the row's tool writes changed since our last command
};

struct StatusReport {
    std::vector<StatusRow> rows;  // each tool's groups in group order, then its secondary file
    // What keeps status from telling every row: a file it needs that cannot be read (or holds
    // data after a 0x1A before what status reads ends), a marker missing from the settings file.
    std::vector<CheckProblem> problems;
    // The settings files that changed since our last command wrote them: an add-on's update or
    // an edit (outside.h).
    std::vector<std::string> changedOutside;
    // The settings files that could not be opened: their tools' rows say "missing".
    std::vector<std::string> unopened;
    // Each tool's name and the add-on's version its tool file gives ("" where it gives none).
    std::vector<std::pair<std::string, std::string>> versions;
};

// How status words a settings file changed from outside, and what the player can do.
std::string changedOutsideLine(const std::string& file);

StatusReport addonStatus(const Addon& addon);

// One aligned line per row.
std::string statusText(const StatusReport& report);

// `changer status`: prints the rows (as text or JSON) and, as text on `err`, each problem.
// 0 when there are none: every block's marker was found and every file status needs was read;
// 1 otherwise. A block that matches no option is a state to report, not a failure.
int runStatus(const Addon& addon, bool json, std::FILE* out, std::FILE* err);

}  // namespace changer

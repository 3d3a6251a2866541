/*
 * Completes a partial install's choices from what the blocks hold now, and words the notes on
 * blocks that matched no option. A 0 in the choices marks a group left unnamed. The function from
 * keptChoices reads the status only when it finds a 0, then replaces each 0 it can settle or
 * reports a problem.
 */
#include "choices.h"

#include "arguments.h"
#include "status.h"

#include <algorithm>

namespace changer {

// With choices {2, 0} and a second group whose row has values {3}, the result is {2, 3}; with
// values {1, 3} the 0 stays and the result is false.
bool fillKeptChoices(const Tool& tool, const StatusReport& status, std::vector<int>& choices, InstallReport& report) {
    bool ok = true;
    std::size_t g = 0;
    for (const StatusRow& row : status.rows) {
        // g advances only on a key match, so rows must come in group order.
        if (g == choices.size() || row.item != tool.groups[g].key) continue;  // the whole-file row
        if (choices[g] == 0) {
            if (row.values.size() == 1) {
                choices[g] = row.values.front();
            } else {
                // No option, or several whose blocks are alike: keeping one would be a guess.
                const Group& group = tool.groups[g];
                const std::string holds = row.values.empty() ? "holds no option now (" + row.state + ")"
                                                              : "holds what more than one option writes (" + row.state + ")";
                report.problems.push_back({Fault::BadChoice, tool.spliced.file, 0,
                                           "the " + std::string(group.key) + " group " + holds + ": name it, e.g. " +
                                               namedChoice(group, 0)});
                // The loop goes on, so one call reports every unsettled group it meets.
                ok = false;
            }
        }
        ++g;
    }
    return ok;
}

std::function<bool(std::vector<int>&, InstallReport&)> keptChoices(const Tool& tool) {
    // Holds a reference: the tool must outlive the returned function.
    return [&tool](std::vector<int>& choices, InstallReport& report) {
        // Only a partial install needs to know what the blocks hold now.
        if (std::find(choices.begin(), choices.end(), 0) == choices.end()) return true;
        return fillKeptChoices(tool, addonStatus(Addon{{&tool}}), choices, report);
    };
}

std::vector<std::string> unmatchedNotes(const Tool& tool, const InstallReport& report, bool dryRun) {
    std::vector<std::string> notes;
    for (std::size_t i = 0; i < report.unmatchedBlocks.size(); ++i) {
        notes.push_back("the " + report.unmatchedBlocks[i] + " block " + (dryRun ? "matches" : "matched") +
                        " no option: its old lines " + (dryRun ? "would go to " : "are in ") + tool.spliced.backup);
        // handEdits pairs with unmatchedBlocks by index and may be shorter.
        if (i < report.handEdits.size() && !report.handEdits[i].empty()) notes.push_back(report.handEdits[i]);
    }
    return notes;
}

}  // namespace changer

#include "choices.h"

#include "arguments.h"
#include "status.h"

namespace changer {

bool fillKeptChoices(const Tool& tool, std::vector<int>& felni, InstallReport& report) {
    bool unnamed = false;
    for (int value : felni) unnamed = unnamed || value == 0;
    if (!unnamed) return true;
    const StatusReport status = addonStatus(Addon{{&tool}});
    bool ok = true;
    std::size_t g = 0;
    for (const StatusRow& row : status.rows) {
        if (g == felni.size() || row.item != tool.groups[g].key) continue;  // the whole-file row
        if (felni[g] == 0) {
            if (row.values.size() == 1) {
                felni[g] = row.values.front();
            } else {
                // No option, or several whose blocks are alike: keeping one would be a guess.
                const Group& group = tool.groups[g];
                const std::string holds = row.values.empty() ? "holds no option now (" + row.state + ")"
                                                              : "holds what more than one option writes (" + row.state + ")";
                report.problems.push_back({Fault::BadChoice, tool.spliced.file, 0,
                                           "the " + std::string(group.key) + " group " + holds + ": name it, e.g. " +
                                               group.key + "=" + optionName(group.options[0].label)});
                ok = false;
            }
        }
        ++g;
    }
    return ok;
}

}  // namespace changer

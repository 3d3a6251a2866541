#include "held.h"

#include "files.h"
#include "hostpath.h"
#include "install.h"
#include "status.h"

#include <algorithm>

namespace changer::toolwindow {

// The one place that asks the status reading, so that another reading can take its place.
std::vector<Held> heldOptions(const Tool& tool, StatusReport* read) {
    StatusReport status = addonStatus(Addon{{&tool}});
    // Blocks that equal no option are as the add-on shipped them until an install has kept the
    // original; after that, someone changed them by hand.
    const bool installedBefore = static_cast<bool>(openTableFile(originalOf(tool.spliced.file)));
    // A settings file that is there but could not be read holds what it holds: the window cannot say.
    const bool unopened = std::find(status.unopened.begin(), status.unopened.end(), tool.spliced.file) != status.unopened.end();
    const bool unreadable = unopened && somethingAt(hostPath(tool.spliced.file));
    std::vector<Held> held(tool.groups.size(), {unreadable ? Held::Unreadable : Held::NoOption, 0});
    for (std::size_t g = 0; g < tool.groups.size() && g < status.rows.size(); ++g) {
        const StatusRow& row = status.rows[g];
        if (!row.values.empty())
            held[g] = {Held::Option, row.values.front()};
        else if (row.state == kNoMatch && installedBefore)
            held[g] = {Held::ChangedByHand, 0};
    }
    if (read) *read = std::move(status);
    return held;
}

}  // namespace changer::toolwindow

// Choices a player left out of the named form: each such group keeps the option it holds now.
#pragma once

#include "report.h"
#include "status.h"
#include "tooltable.h"

#include <functional>
#include <vector>

namespace changer {

// Fills each 0 of `felni` with the option the group's blocks hold now, as `changer status`
// finds it; reports each group that holds none, which the player must then name.
// `status` is the tool's status, read under the install's lock.
bool fillKeptChoices(const Tool& tool, const StatusReport& status, std::vector<int>& felni, InstallReport& report);

// A note for each group the player named whose block matches no option now (as the add-on
// ships it, or edited by hand): the install replaces it, and its old lines go to the backup.
void noteUnmatchedBlocks(const Tool& tool, const StatusReport& status, const std::vector<int>& named, bool dryRun,
                         InstallReport& report);

// What `changer` does under the install's lock before anything is read: both of the above, from
// one reading of the tool's status. For InstallOptions::fillChoices.
std::function<bool(std::vector<int>& felni, InstallReport& report)> keptChoices(const Tool& tool, bool dryRun);

}  // namespace changer

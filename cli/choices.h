// Choices a player left out of the named form: each such group keeps the option it holds now.
#pragma once

#include "report.h"
#include "status.h"
#include "tooltable.h"

#include <functional>
#include <string>
#include <vector>

namespace changer {

// Fills each 0 of `choices` with the option the group's blocks hold now, as `changer status`
// finds it; reports each group that holds none, which the player must then name.
// `status` is the tool's status, read under the install's lock.
bool fillKeptChoices(const Tool& tool, const StatusReport& status, std::vector<int>& choices, InstallReport& report);

// What `changer` does under the install's lock before anything is read: the above, from the
// tool's status, when some group was left out. For InstallOptions::fillChoices.
std::function<bool(std::vector<int>& choices, InstallReport& report)> keptChoices(const Tool& tool);

// A line for each group whose block held no option before the install (the add-on as shipped,
// or a block edited by hand), saying where its old lines went.
std::vector<std::string> unmatchedNotes(const Tool& tool, const InstallReport& report, bool dryRun);

}  // namespace changer

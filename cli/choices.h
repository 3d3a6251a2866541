// Choices a player left out of the named form: each such group keeps the option it holds now.
#pragma once

#include "report.h"
#include "tooltable.h"

#include <vector>

namespace changer {

// Fills each 0 of `felni` with the option the group's blocks hold now, as `changer status`
// finds it; reports each group that holds none, which the player must then name.
bool fillKeptChoices(const Tool& tool, std::vector<int>& felni, InstallReport& report);

}  // namespace changer

// The text of the box that asks before an install: the groups that change, from what to what,
// and what the install's dry run found. Pure, so that it is tested natively.
#pragma once

#include "held.h"
#include "report.h"
#include "tooltable.h"

#include <string>
#include <vector>

namespace changer::toolwindow {

// `held`: what each group's block holds now; `felni`: the option (from 1) chosen in each group;
// `dryRun`: the successful dry run of the install of `felni`. The labels, the files and the
// text are UTF-8.
std::string installPreviewText(const Tool& tool, const std::vector<Held>& held, const std::vector<int>& felni,
                               const InstallReport& dryRun);

}  // namespace changer::toolwindow

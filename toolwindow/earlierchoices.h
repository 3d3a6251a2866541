// After the add-on changed from outside (an update unzipped over it, a file edited), the window
// starts with each group's earlier choice, as `changer reinstall` installs them: what it chooses
// again and its words for it. Pure, so that it is tested natively.
#pragma once

#include "held.h"
#include "status.h"
#include "tooltable.h"

#include <string>
#include <vector>

namespace changer::toolwindow {

struct EarlierChoices {
    // One per group: the option (from 1) chosen again, 0 where the group starts from what its
    // block holds (no outside change, the block holds that option still, the option is gone).
    std::vector<int> choices;
    // What the window says at the start; "" when it offers nothing.
    std::string text;
};

// `status`: read at the start, with each row's earlier choice; `held`: what each block holds.
EarlierChoices earlierChoices(const Tool& tool, const StatusReport& status, const std::vector<Held>& held);

}  // namespace changer::toolwindow

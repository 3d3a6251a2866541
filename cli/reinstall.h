// `changer reinstall`: the choices of a tool's last install, as the record of the last change
// keeps them, installed again; after an update of the add-on, into its new version. Which
// options the tool still has is worked out here; the install is the ordinary one.
#pragma once

#include "tooltable.h"

#include <string>
#include <vector>

namespace changer {

struct Reinstall {
    // One value per group: the option its last install chose, or 0 where that option no longer
    // exists or the group was not chosen then, which then keeps what its block holds (a partial
    // install: a block that holds no option makes the install refuse and name the group).
    std::vector<int> choices;
    std::vector<std::string> notes;  // a line for each group left at 0
    bool known = false;              // the last install's choice of some group is known
};

// `last`: each group's option key from the record ("" where none), as lastChoices gives them.
Reinstall reinstallChoices(const Tool& tool, const std::vector<std::string>& last);

}  // namespace changer

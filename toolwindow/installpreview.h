// The text of the box that asks before an install: the groups that change, from what to what,
// and what the install's dry run found. Pure, so that it is tested natively.
#pragma once

#include "held.h"
#include "report.h"
#include "tooltable.h"

#include <string>
#include <vector>

namespace changer::toolwindow {

// `held`: what each group's block holds now; `choices`: the option (from 1) chosen in each group;
// `dryRun`: the successful dry run of the install of `choices`. The labels, the files and the
// text are UTF-8.
// `texts`: the window's own words, in the player's language.
std::string installPreviewText(const Tool& tool, const std::vector<Held>& held, const std::vector<int>& choices,
                               const InstallReport& dryRun, const WindowTexts& texts = WindowTexts());

// What the window says when the files changed since it read them: each group whose block holds
// another thing now (`before`, `now`), and for a group the player chose in (`players`, 0 for
// one left as it was) that the choice stays. "" when no block changed; else it ends in a
// blank line, to come before the box's own words.
std::string changedFilesText(const Tool& tool, const std::vector<Held>& before, const std::vector<Held>& now,
                             const std::vector<int>& players, const WindowTexts& texts = WindowTexts());

}  // namespace changer::toolwindow

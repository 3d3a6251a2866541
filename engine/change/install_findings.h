// What the install's splice pass found, in the install's words: the refusals (a snippet that
// fills no block, a marker missing or passed over) and the blocks that held no option.
#pragma once

#include "install_inputs.h"
#include "report.h"
#include "splice.h"
#include "tooltable.h"

#include <string>
#include <vector>

namespace changer {

// Every chosen block replaced, from a snippet that fills it: anything less is reported, and
// refuses the install. `settingsPath`: the settings file's host path, for line numbers.
void reportSplice(const Tool& tool, const SpliceOutcome& outcome, const std::vector<Input>& snippets,
                  const std::string& settingsPath, InstallReport& report);

// The groups whose blocks equal none of their options' blocks, in group order, with what a hand
// edit makes the install leave behind. `outcome`: the install's pass over the settings file,
// which tells most of it; the file is read again only where it cannot.
// `likely`: as everyBlockHeldAnOption's.
void reportUnmatchedBlocks(const Tool& tool, const SpliceOutcome& outcome, const std::vector<std::size_t>& likely,
                           InstallReport& report);

}  // namespace changer

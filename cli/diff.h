// Unified diffs of line lists, for showing what an install would change.
#pragma once

#include "files.h"

#include <string>
#include <string_view>
#include <vector>

namespace changer {

// The lines of `bytes` by the settings files' line model.
std::vector<std::string> splitLines(std::string_view bytes);

// A unified diff with three lines of context; empty when the lists are equal. `oldName` is
// "/dev/null" for a file that does not exist yet.
std::string unifiedDiff(const std::string& oldName, const std::string& newName,
                        const std::vector<std::string>& before, const std::vector<std::string>& after);

// What a dry run's change does to its file: a unified diff against the file as it is now, or a
// note when only the line ends change.
std::string describeChange(const DryRun::Change& change);

}  // namespace changer

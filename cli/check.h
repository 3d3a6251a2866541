// `changer check`: every reason an install or a tool's window would fail in the current folder,
// each as `file:line: message`. Files are streamed, never read whole. Nothing here writes a file.
#pragma once

#include "addon.h"

#include <cstdio>
#include <string>
#include <vector>

namespace changer {

struct CheckResult {
    std::vector<CheckProblem> problems;
    std::size_t filesChecked = 0;
};

// Every problem an install or a tool's window would meet in the current folder, each once.
CheckResult checkAddon(const Addon& addon);

// What would keep the installs of `tools` from splicing `file`: data after a 0x1A, a marker
// missing (or a line that misses it by blanks, case or a CR), present twice, passed over by
// the check order, only inside another block, or whose block runs past the end. The
// splice-side reasons come from the engine's own pass, so they are the install's.
void checkSplicedFile(const char* file, const std::vector<const Tool*>& tools, std::vector<CheckProblem>& problems);

// One line per problem, then a summary line.
std::string checkText(const CheckResult& result);

// `changer check`: prints the check of the current folder, as text or JSON; 0 when there is no
// problem, else 1.
int runCheck(const Addon& addon, bool json, std::FILE* out);

}  // namespace changer

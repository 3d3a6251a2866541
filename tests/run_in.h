// Running changer's command line inside a test, as its main() would, and keeping what it says.
#pragma once

#include "run.h"

#include <cstdio>
#include <string>
#include <vector>

namespace changer::testing_support {

// What one run of changer wrote and returned.
struct RunResult {
    int status = -1;
    std::string out, err;
};

// changer ARGS in the current folder, which it is in again afterwards whatever -C did; its
// built-in tools are `builtIn`, by default the program's.
RunResult runIn(const std::vector<std::string>& args, const ToolSet& builtIn = builtInToolSet());

// A file for a command's output that goes when it is closed; null when none could be made.
std::FILE* scratchFile();

}  // namespace changer::testing_support

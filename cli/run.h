// changer's commands, from the arguments to the exit status: the program's main, callable from
// the tests, which run it in the folder of a fixture add-on.
#pragma once

#include "tooltable.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace changer {

// The tools a run serves, chosen once at start-up: the built-in ones, or the one tool a --tool
// file describes (which `loaded` keeps alive).
struct ToolSet {
    std::vector<const Tool*> tools;
    std::shared_ptr<const Tool> loaded;
};

ToolSet builtInToolSet();

// The tool set of a tool file: false, with "FILE:LINE:COLUMN: message" in `error`, when the
// file is not a valid tool.
bool loadToolSet(const std::string& file, ToolSet& set, std::string& error);

// Everything `changer ARGS...` does, writing to `out` and `err`; its exit status. A --tool file
// is read before -C enters the add-on's folder, and when it is faulty the folder is not touched.
int runChanger(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// The same with `builtIn` as the built-in tools, as a program built with other tools would run.
int runChanger(const std::vector<std::string>& args, const ToolSet& builtIn, std::FILE* out, std::FILE* err);

}  // namespace changer

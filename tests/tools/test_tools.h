// The tools the tests run: every built-in one, and a tool of the tests' own (sound.toml), read
// from its tool file as an author's tool would be. Tests that hold for any tool run them all.
// tight.toml is a window's geometry that leaves no room for what the window adds, for the
// layout's tests.
#pragma once

#include "run.h"
#include "tooltable.h"

#include <string>
#include <vector>

namespace changer::testing_support {

const Tool& soundTool();
const std::string& soundToolText();
const std::string& tightToolText();
std::vector<const Tool*> testTools();

// The tools of testTools() as the built-in tools of a run: the tests' own one built in beside
// the program's, of an add-on of its own, as its folder and its line in builtin-tools.txt
// would make it.
ToolSet soundBuiltIn();

// "A.ini or B.ini": the settings files of `tools`, each once, in the tools' order.
std::string settingsFileList(const std::vector<const Tool*>& tools);

}  // namespace changer::testing_support

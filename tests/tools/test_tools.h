// The tools the tests run: every built-in one, and a tool of the tests' own (sound.toml), read
// from its tool file as an author's tool would be. Tests that hold for any tool run them all.
// tight.toml is a window's geometry that leaves no room for what the window adds, for the
// layout's tests.
#pragma once

#include "tooltable.h"

#include <string>
#include <vector>

namespace changer::testing_support {

const Tool& soundTool();
const std::string& soundToolText();
const std::string& tightToolText();
std::vector<const Tool*> testTools();

}  // namespace changer::testing_support

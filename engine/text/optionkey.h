// An option's name as the command line, a tool file and the record of the last change write it:
// one rule, so that a tool described into a file and read back names its options as the
// built-in one does.
#pragma once

#include "tooltable.h"

#include <string>

namespace changer {

// An option's name on the command line and in a tool file: its key, or else its label folded
// ("Not Used" -> "not-used", "80's" -> "80s").
std::string optionKey(const Option& option);

// A label folded into a key: letters of any language and digits, lowercased; apostrophes
// dropped; any other run of characters one hyphen, none at either end ("Grün" -> "grün").
std::string labelKey(const char* label);

}  // namespace changer

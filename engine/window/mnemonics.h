// Access keys for a window's labels, so that every control can be reached by Alt and a letter.
#pragma once

#include <string>
#include <vector>

namespace changer {

// Each UTF-8 label as a Win32 control shows it with an access key: every '&' doubled, so the
// label shows as written, and one '&' before its first letter or digit that no earlier label
// took (letters of any script and digits, without regard to case). A label with none left gets none.
std::vector<std::string> withMnemonics(const std::vector<std::string>& labels);

}  // namespace changer

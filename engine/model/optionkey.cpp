/*
 * Gives an option its command-line word: the key its table sets, or one made from its label.
 */
#include "optionkey.h"

#include <cctype>

namespace changer {

std::string labelKey(const char* label) {
    std::string name;
    for (const char* p = label; p && *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // "Driver's Wing (Low)" gives "drivers-wing-low": an apostrophe vanishes, other runs
        // become one hyphen.
        if (c < 0x80 && std::isalnum(c))
            name += static_cast<char>(std::tolower(c));
        else if (c != '\'' && !name.empty() && name.back() != '-')
            name += '-';
    }
    while (!name.empty() && name.back() == '-') name.pop_back();
    return name;
}

std::string optionKey(const Option& option) { return option.key ? option.key : labelKey(option.label); }

}  // namespace changer

#include "optionkey.h"

#include "letters.h"

#include <cctype>

namespace changer {

std::string labelKey(const char* label) {
    std::u32string name;
    for (char32_t c : characters(label ? label : "")) {
        // Letters of any language stay, so that a translated label still gives its own key.
        if (c < 0x80 ? std::isalnum(static_cast<unsigned char>(c)) != 0 : isLetter(c))
            name += lowercase(c);
        else if (c != '\'' && !name.empty() && name.back() != '-')
            name += '-';
    }
    while (!name.empty() && name.back() == '-') name.pop_back();
    return utf8Of(name);
}

std::string optionKey(const Option& option) { return option.key ? option.key : labelKey(option.label); }

}  // namespace changer

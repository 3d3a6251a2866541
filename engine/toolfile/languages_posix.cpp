// The player's language on a POSIX system: the locale's messages category, as the C library
// would choose it (LC_ALL over LC_MESSAGES over LANG).
#include "languages.h"

#include <cstdlib>

namespace changer {

std::vector<std::string> playerLanguages() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        const std::string tag = localeLanguage(value);
        return tag.empty() ? std::vector<std::string>{} : std::vector<std::string>{tag};
    }
    return {};
}

}  // namespace changer

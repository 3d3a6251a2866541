// The player's languages on Windows: those of the user interface, best first, as the system's
// own programs choose theirs.
#include "languages.h"

#include "widetext.h"

#include <windows.h>

namespace changer {

std::vector<std::string> playerLanguages() {
    std::vector<std::string> tags;
    ULONG count = 0, size = 0;
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) && size > 0) {
        std::wstring names(size, L'\0');
        if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) {
            // Names, each ending in a null, and one more null after the last.
            for (const wchar_t* name = names.c_str(); *name; name += wcslen(name) + 1) tags.push_back(utf8(name));
        }
    }
    if (tags.empty()) {
        wchar_t name[LOCALE_NAME_MAX_LENGTH];
        if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) > 0)
            tags.push_back(utf8(name));
    }
    return tags;
}

}  // namespace changer

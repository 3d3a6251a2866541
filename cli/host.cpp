#include "host.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "widetext.h"

// The C runtime's split of the command line (the one main's argv has), in wide characters.
extern "C" __declspec(dllimport) int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expandWildcards,
                                                    int* startInfo);

#include <optional>
#include <string>
#include <system_error>
#else
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#endif

namespace changer {

#ifdef _WIN32

// The runtime's own split rather than CommandLineToArgvW: the same rules as argv's, and no
// shell32 (with shlwapi and shcore) to load before a window can show.
std::vector<std::string> programArguments(int argc, char** argv) {
    int count = 0, newMode = 0;
    wchar_t** wide = nullptr;
    wchar_t** environment = nullptr;
    if (__wgetmainargs(&count, &wide, &environment, 0, &newMode) < 0 || !wide)
        return {argv + (argc > 0 ? 1 : 0), argv + argc};  // the code page's bytes are all there is
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(utf8(wide[i]));
    return arguments;
}

bool enterFolder(const std::string& folder, std::string& why) {
    const std::optional<std::wstring> exact = wideExactly(folder);
    if (!exact || exact->find(L'\0') != std::wstring::npos) {
        why = "the name is not valid text";
        return false;
    }
    const std::wstring& wide = *exact;
    if (SetCurrentDirectoryW(wide.c_str())) return true;
    const DWORD error = GetLastError();
    // A folder, its backslash and the NUL must fit MAX_PATH.
    if (error == ERROR_FILENAME_EXCED_RANGE || wide.size() + 2 > MAX_PATH)
        why = "its name has " + std::to_string(wide.size()) + " characters, more than Windows lets a program work in (" +
              std::to_string(MAX_PATH - 2) + "); move the add-on's folder to a shorter path";
    else
        why = std::system_category().message(static_cast<int>(error));
    return false;
}

std::string currentFolderName(bool& tooLong) {
    tooLong = false;
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        // Returns the length without the NUL if the name fits, else the size needed with it: 300
        // characters give 301 first, then 300 in a buffer of 301.
        const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(name.size()), name.data());
        if (n == 0) return "";
        if (n < name.size()) {
            name.resize(n);
            return utf8(name.c_str());
        }
        name.assign(n, L'\0');
    }
}

#else

std::vector<std::string> programArguments(int argc, char** argv) { return {argv + (argc > 0 ? 1 : 0), argv + argc}; }

// The name's bytes as given: a POSIX folder name need not be text in any encoding.
bool enterFolder(const std::string& folder, std::string& why) {
    if (chdir(folder.c_str()) == 0) return true;
    why = errno == ENAMETOOLONG ? "its name is longer than this system lets a program use" : std::strerror(errno);
    return false;
}

std::string currentFolderName(bool& tooLong) {
    // Given no buffer, getcwd allocates one, which free must release.
    char* name = getcwd(nullptr, 0);
    tooLong = !name && errno == ENAMETOOLONG;
    if (!name) return "";
    std::string text = name;
    std::free(name);
    return text;
}

#endif

}  // namespace changer

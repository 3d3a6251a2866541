#include "hostpath.h"

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#endif

namespace changer {

#ifdef _WIN32

std::string hostPath(std::string_view tablePath) { return std::string(tablePath); }

#else

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool sameIgnoringCase(const char* a, std::string_view b) {
    if (std::strlen(a) != b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// The entry of `folder` whose name equals `name` without regard to case, or `name`.
std::string findEntry(const std::string& folder, std::string_view name) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
    if (dir) {
        while (const dirent* entry = readdir(dir.get()))
            if (sameIgnoringCase(entry->d_name, name)) return entry->d_name;
    }
    return std::string(name);
}

}  // namespace

std::string hostPath(std::string_view tablePath) {
    std::string direct(tablePath);
    for (char& c : direct)
        if (c == '\\') c = '/';
    if (exists(direct)) return direct;

    std::string path;
    std::size_t start = 0;
    while (start <= direct.size()) {
        std::size_t slash = direct.find('/', start);
        if (slash == std::string::npos) slash = direct.size();
        const std::string_view name(direct.data() + start, slash - start);
        const std::string candidate = path + std::string(name);
        if (name.empty() || name == "." || name == ".." || exists(candidate))
            path = candidate;
        else
            path += findEntry(path, name);
        if (slash == direct.size()) break;
        path += '/';
        start = slash + 1;
    }
    return path;
}

#endif

std::string folderPart(const std::string& path) {
    const auto at = path.find_last_of("/\\");
    return at == std::string::npos ? "" : path.substr(0, at + 1);
}

}  // namespace changer

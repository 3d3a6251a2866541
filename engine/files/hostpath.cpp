#include "hostpath.h"

#include <algorithm>
#include <cctype>

#ifndef _WIN32
#include "beneath.h"
#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>
#endif

namespace changer {

std::string windowsNameFault(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return "";
    if (name.find_first_not_of('.') == std::string_view::npos) return "has a name of dots only, which Windows may read as '..'";
    if (name.back() == '.' || name.back() == ' ') return "has a name that ends in a dot or a blank, which Windows drops";
    // Devices: the name before its first dot, with any blanks before that dot, in any case.
    std::string stem(name.substr(0, std::min(name.find('.'), name.size())));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool numbered = stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
                          stem[3] >= '1' && stem[3] <= '9';
    if (numbered || stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" ||
        stem == "CONOUT$")
        return "names the device " + stem + " on Windows, whatever its extension";
    return "";
}

#ifdef _WIN32

std::string hostPath(std::string_view tablePath) { return std::string(tablePath); }

#else

namespace {

// Beneath the add-on's folder, as every operation looks.
bool exists(const std::string& path) { return somethingAt(path); }

bool sameIgnoringCase(const char* a, std::string_view b) {
    if (std::strlen(a) != b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// The names in `folder`, listed once for the command.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (detail::namesKept(folder, names)) return names;
    detail::Place place;
    IoFailure why;
    const int fd = detail::placeOf(folder.empty() ? "." : folder, true, Fault::NotReadable, place, why) && place.there()
                       ? openat(place.dir(), place.name(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                       : -1;
    if (fd < 0) return names;  // nothing kept: a folder that is not there yet may be made
    // The entries as the system gives them, without a DIR's own looks at the descriptor.
    alignas(dirent64) char buffer[32768];
    ssize_t got;
    while ((got = getdents64(fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            names.push_back(entry->d_name);
            at += entry->d_reclen;
        }
    }
    close(fd);
    if (got == 0) detail::keepNames(folder, names);  // a listing cut short is not kept
    return names;
}

// The entry of `folder` whose name equals `name` without regard to case, or `name`.
std::string findEntry(const std::string& folder, std::string_view name) {
    for (const std::string& entry : namesIn(folder))
        if (sameIgnoringCase(entry.c_str(), name)) return entry;
    return std::string(name);
}

std::string spelledHere(const std::string& tablePath) {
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
        // The whole path as written was looked at already: not there.
        const bool looked = candidate == direct;
        if (name.empty() || name == "." || name == ".." || (!looked && exists(candidate)))
            path = candidate;
        else
            path += findEntry(path, name);
        if (slash == direct.size()) break;
        path += '/';
        start = slash + 1;
    }
    return path;
}

}  // namespace

std::string hostPath(std::string_view tablePath) {
    const std::string table(tablePath);
    std::string kept;
    if (detail::spellingKept(table, kept)) return kept;
    std::string found = spelledHere(table);
    detail::keepSpelling(table, found);
    return found;
}

#endif

std::string folderPart(const std::string& path) {
    const auto at = path.find_last_of("/\\");
    return at == std::string::npos ? "" : path.substr(0, at + 1);
}

}  // namespace changer

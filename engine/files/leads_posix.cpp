#include "leads.h"

#include "beneath.h"
#include "files_common.h"

#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace changer {

namespace {

// Outside the root names are only looked at, for the words that say where a link leads.
bool lookOutside(const std::string& path, struct stat& st) {
    if (detail::injectedLookupFailure()) errno = EIO;
    else if (::lstat(path.c_str(), &st) == 0) return true;
    if (errno != ENOENT && errno != ENOTDIR) detail::failedLook(path, errno);
    return false;
}

std::string realOutside(const std::string& path) {
    if (detail::injectedLookupFailure()) return detail::failedLook(path, EIO), "";
    std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
    if (real) return real.get();
    if (errno != ENOENT && errno != ENOTDIR) detail::failedLook(path, errno);
    return "";
}

// The real name of `path`'s longest part that exists, with the rest added as written.
std::string realAsFarAsThere(const std::string& path) {
    std::string head = path, rest;
    for (;;) {
        if (const std::string found = realOutside(head); !found.empty()) {
            return std::filesystem::path(found == "/" ? rest : found + rest).lexically_normal().string();
        }
        const auto slash = head.rfind('/');
        if (slash == std::string::npos || slash == 0) return std::filesystem::path(path).lexically_normal().string();
        rest = head.substr(slash) + rest;
        head.resize(slash);
    }
}

// whereItLeads by the path alone, for a name outside the add-on's folder.
std::string leadsByPath(std::string path) {
    // A link is followed even when nothing is at its end: a write there would make that file.
    for (int hop = 0;; ++hop) {
        struct stat st;
        if (!lookOutside(path, st) || !S_ISLNK(st.st_mode)) break;
        if (hop == 40) return "";  // a loop of links, as the system counts it
        std::string target(PATH_MAX, '\0');
        const ssize_t n = detail::injectedLookupFailure() ? (errno = EIO, -1) : readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return detail::failedLook(path, errno), "";
        target.resize(static_cast<std::size_t>(n));
        path = target[0] == '/' ? target : path.substr(0, path.rfind('/') + 1) + target;
    }
    // Folder links and ".." in the folder part resolved by the system; the name itself is no link.
    const auto slash = path.rfind('/');
    const std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return realAsFarAsThere(path);
    const std::string folder = realAsFarAsThere(slash == 0 ? "/" : path.substr(0, slash));
    return folder + (folder == "/" ? "" : "/") + name;
}

}  // namespace

std::string whereItLeads(const std::string& hostPath) {
    std::uint64_t number = 0;
    bool numbered = false;
    return whereItLeads(hostPath, number, numbered);
}

std::string whereItLeads(const std::string& hostPath, std::uint64_t& number, bool& numbered) {
    numbered = false;
    if (hostPath.empty()) return "";
    const std::string root = detail::rootName();
    if (root.empty()) return "";
    const std::string absolute = hostPath[0] == '/' ? hostPath : root + "/" + hostPath;
    if (absolute != root && !leadsInside(absolute, root)) return leadsByPath(absolute);
    // Inside, the name is found as every operation finds it: beneath the folder's handle.
    detail::Place place;
    IoFailure why;
    if (detail::placeOf(hostPath, true, Fault::NotReadable, place, why)) {
        // The look that found where it leads tells which file is there.
        if ((numbered = place.there())) number = static_cast<std::uint64_t>(place.status().st_ino);
        return place.path().empty() ? root : root + "/" + place.path();
    }
    if (!detail::lastLeftTo().empty()) return detail::lastLeftTo();
    // A folder on the way that is not there: the name as written, for a file to be made.
    if (why.fault == Fault::NotFound) return realAsFarAsThere(absolute);
    return "";  // a loop of links, or a look that failed (counted)
}

bool leadsInside(const std::string& leads, const std::string& root) {
    if (root == "/") return leads.size() > 1 && leads[0] == '/';
    return !leads.empty() && !root.empty() && leads.size() > root.size() + 1 && leads.compare(0, root.size(), root) == 0 &&
           leads[root.size()] == '/';
}

bool sameLeads(const std::string& a, const std::string& b) { return !a.empty() && a == b; }

}  // namespace changer

#include "leads.h"

#include "files_common.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace changer {

namespace {

// The real name of `path`'s longest part that exists, with the rest added as written.
std::string realAsFarAsThere(const std::string& path) {
    std::string head = path, rest;
    for (;;) {
        if (const std::string found = detail::realPathOf(head); !found.empty()) {
            return std::filesystem::path(found == "/" ? rest : found + rest).lexically_normal().string();
        }
        const auto slash = head.rfind('/');
        if (slash == std::string::npos || slash == 0) return std::filesystem::path(path).lexically_normal().string();
        rest = head.substr(slash) + rest;
        head.resize(slash);
    }
}

}  // namespace

std::string whereItLeads(const std::string& hostPath) {
    if (hostPath.empty()) return "";
    std::string path = hostPath;
    if (path[0] != '/') {
        std::unique_ptr<char, void (*)(void*)> here(getcwd(nullptr, 0), std::free);
        if (!here) return "";
        path = std::string(here.get()) + "/" + path;
    }
    // A link is followed even when nothing is at its end: a write there would make that file.
    for (int hop = 0;; ++hop) {
        struct stat st;
        if (!detail::lookAt(path, st, false) || !S_ISLNK(st.st_mode)) break;
        if (hop == 40) return "";  // a loop of links, as the system counts it
        std::string target(PATH_MAX, '\0');
        const ssize_t n = detail::injectedLookupFailure() ? (errno = EIO, -1) : readlink(path.c_str(), target.data(), target.size());
        if (n < 0) {
            detail::lookupFailed(path, std::strerror(errno));
            return "";
        }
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

bool leadsInside(const std::string& leads, const std::string& root) {
    if (root == "/") return leads.size() > 1 && leads[0] == '/';
    return !leads.empty() && !root.empty() && leads.size() > root.size() + 1 && leads.compare(0, root.size(), root) == 0 &&
           leads[root.size()] == '/';
}

bool sameLeads(const std::string& a, const std::string& b) { return !a.empty() && a == b; }

}  // namespace changer

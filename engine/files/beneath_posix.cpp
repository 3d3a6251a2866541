#include "beneath.h"

#include "files_common.h"
#include "folderroot.h"
#include "leads.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <memory>
#include <utility>
#include <vector>

namespace changer {

namespace {

// Cleared by the test hook, or for good once the system refuses the call.
std::atomic<bool> g_bySystem{true};
std::atomic<bool> g_systemRefused{false};

// As the kernel counts links on one resolution.
constexpr int kMostLinks = 40;

// An open folder, closed when the last holder lets go.
struct Handle {
    explicit Handle(int fd) : fd(fd) {}
    ~Handle() {
        if (fd >= 0) ::close(fd);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    const int fd;
};

struct Folder {
    std::shared_ptr<const Handle> handle;  // null: the root
    std::string path;  // below the root, every link followed
};

// The process's root: the current folder afresh for every operation, or the folder a FolderRoot
// opened, with the folders reached beneath it kept open. One for every thread: a window reads
// on one while another installs, and a command's clean-up may end on another than its own.
struct Root {
    std::shared_ptr<const Handle> handle;  // null: the current folder
    int holders = 0;
    std::string name;
    std::map<std::string, Folder> folders;  // by the path as asked
    std::map<std::string, std::string> spellings;  // hostPath()'s answers, by table path
    std::map<std::string, std::vector<std::string>> listings;  // hostPath()'s lists of a folder's names
    // What a look at a name found, by its folder's path as asked and the name, while a thread
    // holds a OneLookPerName; forgotten when a name is changed.
    struct Look {
        bool there;
        struct stat status;
        int marks;
    };
    std::map<std::pair<std::string, std::string>, Look> looks;
    std::map<int, detail::FolderCheck> folderChecks;  // by the held folder's descriptor
};
Root g_root;
// Recursive: the words for a name that leaves the root look at names again.
std::recursive_mutex g_rootMutex;

bool held() { return g_root.holders > 0; }

// How many OneLookPerName each thread holds: another thread's looks are its own.
std::map<std::thread::id, int> g_keepers;

bool keepingLooks() {
    const auto found = g_keepers.find(std::this_thread::get_id());
    return held() && found != g_keepers.end() && found->second > 0;
}

int rootFd() { return g_root.handle ? g_root.handle->fd : AT_FDCWD; }

int fdOf(const Folder& folder) { return folder.handle ? folder.handle->fd : rootFd(); }

}  // namespace

std::string detail::openedAt(int fd) {
    std::string name(PATH_MAX, '\0');
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name.data(), name.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= name.size() || name[0] != '/') return "";
    name.resize(static_cast<std::size_t>(n));
    return name;
}

namespace {

using detail::openedAt;

std::vector<std::string> namesOf(const std::string& path) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string name = path.substr(start, slash - start);
        if (!name.empty() && name != ".") names.push_back(std::move(name));
        start = slash + 1;
    }
    return names;
}

std::string joined(const std::vector<std::string>& names, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) path += (i ? "/" : "") + names[i];
    return path;
}

// The names below the root that the absolute `path` has, when it is inside the root.
bool belowRoot(const std::string& path, std::vector<std::string>& names) {
    const std::string root = detail::rootName();
    if (root.empty()) return false;
    if (path == root || root == "/") return names = namesOf(path), true;
    if (path.compare(0, root.size(), root) != 0 || path.size() <= root.size() || path[root.size()] != '/') return false;
    names = namesOf(path.substr(root.size() + 1));
    return true;
}

// Where the name led that leaves the root at `destination` (absolute), for the words; the
// thread's last one, for whereItLeads.
thread_local std::string t_leftTo;

IoFailure leaving(const std::string& destination, Fault fault) {
    t_leftTo = whereItLeads(std::filesystem::path(destination).lexically_normal().string());
    return {fault, leadsOutside(t_leftTo)};
}

IoFailure lookFailure(const std::string& at, int error) {
    if (error == ENOENT || error == ENOTDIR) return {Fault::NotFound, std::strerror(error)};
    return detail::failedLook(at, error);
}

// `links`: whether links inside may be followed on the way.
long openBeneathBySystem(int dir, const char* path, bool links) {
    struct open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (links ? 0 : RESOLVE_NO_SYMLINKS);
    for (int tries = 0;; ++tries) {
        const long fd = syscall(SYS_openat2, dir, path, &how, sizeof how);
        // EAGAIN: a rename raced the resolution of a "..".
        if (fd >= 0 || errno != EAGAIN || tries == 64) return fd;
    }
}

// Walks `names` from the root one name at a time, never following a link by the system: a link
// is read and its names walked in its place, from the root again where it is absolute, as long
// as it stays inside. Gives the last folder, open, with its path below the root.
bool walk(std::deque<std::string> todo, Fault outside, Folder& folder, IoFailure& why) {
    std::vector<int> fds;
    std::vector<std::string> walked;
    const auto closeAll = [&] {
        for (const int fd : fds) ::close(fd);
        fds.clear();
        walked.clear();
    };
    const auto rest = [&] {
        std::string path;
        for (const std::string& name : todo) path += "/" + name;
        return path;
    };
    int links = 0;
    while (!todo.empty()) {
        const std::string name = std::move(todo.front());
        todo.pop_front();
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            if (walked.empty()) {
                why = leaving(detail::rootName() + "/.." + rest(), outside);
                return false;
            }
            ::close(fds.back());
            fds.pop_back();
            walked.pop_back();
            continue;
        }
        const int at = fds.empty() ? rootFd() : fds.back();
        const std::string shown = joined(walked, walked.size()) + (walked.empty() ? "" : "/") + name;
        const int fd = detail::injectedLookupFailure() ? (errno = EIO, -1) : openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            why = lookFailure(shown, errno);
            if (fd >= 0) ::close(fd);
            closeAll();
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            fds.push_back(fd);
            walked.push_back(name);
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            ::close(fd);
            closeAll();
            why = {Fault::NotFound, std::strerror(ENOTDIR)};
            return false;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t n = detail::injectedLookupFailure() ? (errno = EIO, -1) : readlinkat(fd, "", target.data(), target.size());
        const int error = errno;
        ::close(fd);
        if (n <= 0 || ++links > kMostLinks) {
            why = n < 0 ? lookFailure(shown, error) : IoFailure{Fault::NotReadable, "its links lead round in a circle"};
            closeAll();
            return false;
        }
        target.resize(static_cast<std::size_t>(n));
        std::vector<std::string> names;
        if (target[0] == '/') {
            if (!belowRoot(target, names)) {
                why = leaving(target + rest(), outside);
                closeAll();
                return false;
            }
            closeAll();  // from the root again
        } else {
            names = namesOf(target);
        }
        todo.insert(todo.begin(), names.begin(), names.end());
    }
    if (fds.empty()) {
        folder = {};
        return true;
    }
    folder = {std::make_shared<const Handle>(fds.back()), joined(walked, walked.size())};
    fds.pop_back();
    for (const int fd : fds) ::close(fd);
    return true;
}

// The folder `names` name, opened beneath the root: by the system where it can, else walked.
// Kept for the next operation where a FolderRoot lives.
bool openFolder(const std::vector<std::string>& names, Fault outside, Folder& folder, IoFailure& why) {
    folder = {};
    if (names.empty()) return true;
    const std::string key = joined(names, names.size());
    if (held()) {
        if (const auto found = g_root.folders.find(key); found != g_root.folders.end()) {
            folder = found->second;
            return true;
        }
    }
    bool done = false;
    if (g_bySystem && !g_systemRefused) {
        // Without a link or a ".." on the way the folder is where its names say: no need to ask
        // the system where it is. A link on the way (ELOOP) is followed by a second try.
        const bool plain = std::find(names.begin(), names.end(), "..") == names.end();
        long fd = detail::injectedLookupFailure() ? (errno = EIO, -1) : openBeneathBySystem(rootFd(), key.c_str(), !plain);
        const bool linked = fd < 0 && plain && errno == ELOOP;
        if (linked) fd = detail::injectedLookupFailure() ? (errno = EIO, -1) : openBeneathBySystem(rootFd(), key.c_str(), true);
        if (fd >= 0) {
            folder.handle = std::make_shared<const Handle>(static_cast<int>(fd));
            // Its path, for links read below it and for where names lead.
            const std::string at = plain && !linked ? std::string() : openedAt(static_cast<int>(fd));
            std::vector<std::string> below;
            if (plain && !linked) {
                folder.path = key;
                done = true;
            } else if (!at.empty() && belowRoot(at, below)) {
                folder.path = joined(below, below.size());
                done = true;
            } else {
                folder = {};  // no /proc: the walk knows the path
            }
        } else if (errno == ENOSYS || errno == EPERM || errno == E2BIG || errno == EINVAL) {
            g_systemRefused = true;  // an old kernel, or a filter: walk from now on
        } else if (errno != EXDEV && errno != ELOOP) {
            // EXDEV and ELOOP are walked for their words, or for an absolute link that stays inside.
            why = lookFailure(key, errno);
            return false;
        }
    }
    if (!done && !walk(std::deque<std::string>(names.begin(), names.end()), outside, folder, why)) return false;
    if (held()) g_root.folders.emplace(key, folder);
    return true;
}

}  // namespace

FolderRoot::FolderRoot() {
    const std::lock_guard<std::recursive_mutex> lock(g_rootMutex);
    if (g_root.holders++ > 0) return;
    // Opened for reading where it may be, so that its names' flushes need no other handle.
    int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fd = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Where the folder cannot be opened, the current folder serves, as without a root.
    if (fd >= 0) g_root.handle = std::make_shared<const Handle>(fd);
    g_root.name = fd >= 0 ? openedAt(fd) : "";
}

FolderRoot::~FolderRoot() {
    const std::lock_guard<std::recursive_mutex> lock(g_rootMutex);
    if (--g_root.holders > 0) return;
    g_root = Root();
}

void resolveBeneathBySystem(bool allowed) { g_bySystem = allowed; }

OneLookPerName::OneLookPerName() {
    const std::lock_guard<std::recursive_mutex> lock(g_rootMutex);
    ++g_keepers[owner_];
}

OneLookPerName::~OneLookPerName() {
    const std::lock_guard<std::recursive_mutex> lock(g_rootMutex);
    if (--g_keepers[owner_] > 0) return;
    g_keepers.erase(owner_);
    detail::forgetLooks();
}

namespace detail {

bool spellingKept(const std::string& tablePath, std::string& host) {
    const std::lock_guard<std::recursive_mutex> lock(g_rootMutex);
    const auto found = g_root.spellings.find(tablePath);
    if (!held() || found == g_root.spellings.end()) return false;
    host = found->second;
    return true;
}

void keepSpelling(const std::string& tablePath, const std::string& host) {
    const std::lock_guard<std::recursive_mutex> lock(g_rootMutex);
    if (held()) g_root.spellings[tablePath] = host;
}

bool namesKept(const std::string& folder, std::vector<std::string>& names) {
    const std::lock_guard<std::recursive_mutex> lock(g_rootMutex);
    const auto found = g_root.listings.find(folder);
    if (!held() || found == g_root.listings.end()) return false;
    names = found->second;
    return true;
}

void keepNames(const std::string& folder, const std::vector<std::string>& names) {
    const std::lock_guard<std::recursive_mutex> lock(g_rootMutex);
    if (held()) g_root.listings[folder] = names;
}

bool insideRoot(const std::string& path) {
    std::vector<std::string> names;
    return belowRoot(path, names);
}

std::string rootName() {
    const std::lock_guard<std::recursive_mutex> lock(g_rootMutex);
    if (held() && !g_root.name.empty()) return g_root.name;
    std::unique_ptr<char, void (*)(void*)> here(getcwd(nullptr, 0), std::free);
    return here ? here.get() : "";
}

IoFailure failedLook(const std::string& hostPath, int error) {
    lookupFailed(hostPath, std::strerror(error));
    return {Fault::NotReadable, std::strerror(error)};
}

const std::string& lastLeftTo() { return t_leftTo; }

bool inRootItself(const Place& place) {
    const std::lock_guard<std::recursive_mutex> lock(g_rootMutex);
    return held() && place.dir_ == rootFd() && place.name_ != "." && place.name_ != "..";
}

bool stillBeneath(const Place& place, IoFailure& why) {
    const std::lock_guard<std::recursive_mutex> lock(g_rootMutex);
    if (place.dir_ == rootFd()) return true;  // the add-on's folder itself, wherever it is
    const std::string at = openedAt(place.dir_);
    std::vector<std::string> names;
    if (at.empty() || belowRoot(at, names)) return true;
    why = {Fault::NotWritable, leadsOutside(at + "/" + place.name_)};
    return false;
}

namespace {

// lookAt, under a OneLookPerName once for each name (`folder` below the root, as asked); a
// look that failed is not kept.
int lookOnce(const std::string& folder, int dir, const std::string& name, struct stat& status, int& marks) {
    const bool keep = keepingLooks();
    const auto key = std::make_pair(folder, name);
    if (keep) {
        if (const auto found = g_root.looks.find(key); found != g_root.looks.end()) {
            if (!found->second.there) return errno = ENOENT, -1;
            status = found->second.status;
            marks = found->second.marks;
            return 0;
        }
    }
    const int got = injectedLookupFailure() ? (errno = EIO, -1) : lookAt(dir, name.c_str(), status, marks);
    const int error = errno;
    if (keep && (got == 0 || error == ENOENT || error == ENOTDIR)) g_root.looks[key] = {got == 0, status, marks};
    errno = error;
    return got;
}

}  // namespace

int lookAt(int dir, const char* name, struct stat& status, int& marks) {
    // statx: the same look tells the marks that stop a move, where the file system keeps them.
    struct statx x {};
    if (statx(dir, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &x) != 0)
        return -1;
    status = {};
    status.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
    status.st_ino = x.stx_ino;
    status.st_mode = x.stx_mode;
    status.st_nlink = x.stx_nlink;
    status.st_uid = x.stx_uid;
    status.st_gid = x.stx_gid;
    status.st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
    status.st_size = static_cast<off_t>(x.stx_size);
    constexpr std::uint64_t kMarks = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    marks = (x.stx_attributes_mask & kMarks) == kMarks ? static_cast<int>(x.stx_attributes & kMarks) : -1;
    return 0;
}

void forgetLooks() {
    const std::lock_guard<std::recursive_mutex> lock(g_rootMutex);
    g_root.looks.clear();
    g_root.folderChecks.clear();
}

bool looksKept() {
    const std::lock_guard<std::recursive_mutex> lock(g_rootMutex);
    return keepingLooks();
}

bool folderCheckKept(int dir, FolderCheck& check) {
    const std::lock_guard<std::recursive_mutex> lock(g_rootMutex);
    const auto found = g_root.folderChecks.find(dir);
    if (!keepingLooks() || found == g_root.folderChecks.end()) return false;
    check = found->second;
    return true;
}

void keepFolderCheck(int dir, const FolderCheck& check) {
    const std::lock_guard<std::recursive_mutex> lock(g_rootMutex);
    if (keepingLooks()) g_root.folderChecks[dir] = check;
}

bool placeOf(const std::string& hostPath, bool follow, Fault outside, Place& place, IoFailure& why, bool look) {
    const std::lock_guard<std::recursive_mutex> lock(g_rootMutex);
    place = Place();
    t_leftTo.clear();
    std::vector<std::string> names;
    if (!hostPath.empty() && hostPath[0] == '/') {
        if (!belowRoot(hostPath, names)) return why = leaving(hostPath, outside), false;
    } else {
        names = namesOf(hostPath);
    }
    for (int links = 0;; ++links) {
        // A name that is itself a folder's way up is looked at as that folder.
        const bool folderItself = names.empty() || names.back() == "..";
        const std::vector<std::string> folderNames(names.begin(), names.end() - (folderItself ? 0 : 1));
        Folder folder;
        if (!openFolder(folderNames, outside, folder, why)) {
            // Where the name itself leads, in the folder a link took it to.
            if (!t_leftTo.empty() && !folderItself) why = leaving(t_leftTo + "/" + names.back(), outside);
            return false;
        }
        place = Place();
        place.dir_ = fdOf(folder);
        place.keeps_ = folder.handle ? folder.handle : g_root.handle;
        place.name_ = folderItself ? "." : names.back();
        place.path_ = folderItself ? folder.path : folder.path + (folder.path.empty() ? "" : "/") + place.name_;
        if (!look) return true;
        const int got = lookOnce(joined(folderNames, folderNames.size()), place.dir_, place.name_, place.status_, place.marks_);
        if (got != 0) {
            if (errno == ENOENT || errno == ENOTDIR) return true;  // a name to make
            why = lookFailure(place.path_, errno);
            return false;
        }
        place.there_ = true;
        if (!follow || !S_ISLNK(place.status_.st_mode)) return true;
        std::string target(PATH_MAX, '\0');
        const ssize_t n =
            injectedLookupFailure() ? (errno = EIO, -1) : readlinkat(place.dir_, place.name_.c_str(), target.data(), target.size());
        if (n <= 0) return why = lookFailure(place.path_, n < 0 ? errno : ENOENT), false;
        if (links == kMostLinks) return why = {Fault::NotReadable, "its links lead round in a circle"}, false;
        target.resize(static_cast<std::size_t>(n));
        if (target[0] == '/') {
            if (!belowRoot(target, names)) return why = leaving(target, outside), false;
        } else {
            names = namesOf(folder.path);
            for (std::string& name : namesOf(target)) names.push_back(std::move(name));
        }
    }
}

}  // namespace detail
}  // namespace changer

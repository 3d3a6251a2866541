#include "wineunix_win32.h"

#include "widetext.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>

namespace changer::detail {

// Under Wine on Linux the Unix mode is what every other program sees. Wine makes a new file's
// mode from its umask and from the access control list set on it, and cannot express every mode
// that way (measured with Wine 8: an owner who may read and write gives the group read, 0600
// becomes 0640; the list a 0644 file shows, copied, gives 0775). So the mode itself is copied,
// by the kernel's own calls on the files' Unix names: Wine offers no call of its own for it.

bool wineOnLinux() {
    static const bool yes = [] {
        using HostVersion = void(CDECL*)(const char**, const char**);
        const auto hostVersion = reinterpret_cast<HostVersion>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_host_version")));
        if (!hostVersion) return false;  // Windows itself
        const char* system = nullptr;
        const char* release = nullptr;
        hostVersion(&system, &release);
        return system && std::string(system) == "Linux";
    }();
    return yes;
}

namespace {

std::string unixName(const std::string& path) {
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    static const auto get = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* name = get ? get(wide(path).c_str()) : nullptr;
    if (!name) return {};
    std::string result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

#if defined(__x86_64__)
using Word = std::int64_t;  // the kernel's registers; a Windows long has 32 bits

Word call(Word number, Word a, Word b = 0, Word c = 0, Word d = 0, Word e = 0) {
    Word result;
    register Word fourth asm("r10") = d;
    register Word fifth asm("r8") = e;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(number), "D"(a), "S"(b), "d"(c), "r"(fourth), "r"(fifth)
                 : "rcx", "r11", "memory");
    return result;
}

// The x86-64 kernel's struct stat, as far as it is needed here.
struct Stat {
    std::uint64_t device, inode, links;
    std::uint32_t mode, user, group, pad;
    std::uint64_t rest[13];
};
static_assert(sizeof(Stat) == 144, "the kernel writes 144 bytes");

constexpr Word kOpen = 2, kClose = 3, kStat = 4, kFstat = 5, kFchmod = 91, kGetDents = 217, kOpenAt = 257,
               kUnlinkAt = 263, kRenameAt = 264, kLinkAt = 265, kStatAt = 262, kRenameAt2 = 316;
constexpr Word kAtCurrentFolder = -100, kNoFollowAt = 0x100, kFollowAt = 0x400;
constexpr Word kReadOnly = 0, kNoFollow = 0400000, kNonBlock = 04000, kCloseOnExec = 02000000, kPathOnly = 010000000,
               kFolderOnly = 0200000;
constexpr Word kNotImplemented = 38, kNotSupported = 95, kNotPermitted = 1, kInvalid = 22;
constexpr Word kNoReplace = 1;  // RENAME_NOREPLACE

// The descriptor Wine holds for a handle, a copy of its own; -1 where there is none.
Word descriptorOf(HANDLE h) {
    using HandleToFd = int(CDECL*)(HANDLE, unsigned, int*, unsigned*);
    static const auto toFd = reinterpret_cast<HandleToFd>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_server_handle_to_fd")));
    int fd = -1;
    unsigned options = 0;
    return toFd && toFd(h, 0, &fd, &options) == 0 ? fd : -1;
}

bool sameFile(const Stat& a, const Stat& b) { return a.device == b.device && a.inode == b.inode; }

// A descriptor, closed when it goes.
struct Descriptor {
    Word fd;
    explicit Descriptor(Word f) : fd(f) {}
    ~Descriptor() {
        if (fd >= 0) call(kClose, fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

DWORD errorOfErrno(Word error) {
    switch (error) {
    case 0: return ERROR_SUCCESS;
    case 2: return ERROR_FILE_NOT_FOUND;    // ENOENT
    case 13: return ERROR_ACCESS_DENIED;    // EACCES
    case 16: return ERROR_SHARING_VIOLATION;  // EBUSY
    case 17: return ERROR_ALREADY_EXISTS;   // EEXIST
    case 18: return ERROR_NOT_SAME_DEVICE;  // EXDEV
    case 20: return ERROR_PATH_NOT_FOUND;   // ENOTDIR
    case 21: return ERROR_ACCESS_DENIED;    // EISDIR
    case 28: return ERROR_DISK_FULL;        // ENOSPC
    case 30: return ERROR_WRITE_PROTECT;    // EROFS
    case 31: return ERROR_TOO_MANY_LINKS;   // EMLINK
    case 1:                                 // EPERM: FAT and exFAT refuse hard links so
    case 38:                                // ENOSYS
    case 95: return ERROR_NOT_SUPPORTED;    // EOPNOTSUPP
    case 122: return ERROR_DISK_FULL;       // EDQUOT
    default: return ERROR_IO_DEVICE;
    }
}

DWORD failed(Word result) {
    const DWORD error = errorOfErrno(result < 0 ? -result : 0);
    SetLastError(error);
    return error;
}

// How `name` is spelled in the folder open as `fd`: Wine matches names without regard to case,
// the kernel does not. As given where nothing in the folder answers to it.
std::string spelled(Word fd, const std::wstring& name) {
    const std::string given = utf8(name);
    Stat st{};
    if (call(kStatAt, fd, reinterpret_cast<Word>(given.c_str()), reinterpret_cast<Word>(&st), kNoFollowAt) == 0) return given;
    const Descriptor listing(call(kOpenAt, fd, reinterpret_cast<Word>("."), kReadOnly | kFolderOnly | kCloseOnExec));
    if (listing.fd < 0) return given;
    alignas(8) char buffer[8192];
    for (;;) {
        const Word n = call(kGetDents, listing.fd, reinterpret_cast<Word>(buffer), sizeof buffer);
        if (n <= 0) return given;
        for (Word at = 0; at < n;) {
            const auto length = *reinterpret_cast<const std::uint16_t*>(buffer + at + 16);
            const char* entry = buffer + at + 19;
            const std::wstring wideEntry = wide(entry);
            if (CompareStringOrdinal(wideEntry.c_str(), -1, name.c_str(), -1, TRUE) == CSTR_EQUAL) return entry;
            at += length;
        }
    }
}

// Whether `name` in the folder `fd` is the very file open as `file` (a link at the name is not).
bool isTheFile(Word fd, const std::string& name, Word file) {
    Stat there{}, open{};
    return call(kStatAt, fd, reinterpret_cast<Word>(name.c_str()), reinterpret_cast<Word>(&there), kNoFollowAt) == 0 &&
           call(kFstat, file, reinterpret_cast<Word>(&open)) == 0 && sameFile(there, open);
}

}  // namespace

bool unixBelow(HANDLE folder, HANDLE top, bool& known) {
    known = false;
    if (!wineOnLinux()) return false;
    const Word topFd = descriptorOf(top);
    Word at = descriptorOf(folder);
    Stat topStat{}, here{}, parent{};
    bool below = false;
    if (topFd >= 0 && at >= 0 && call(kFstat, topFd, reinterpret_cast<Word>(&topStat)) == 0 &&
        call(kFstat, at, reinterpret_cast<Word>(&here)) == 0) {
        known = true;
        // Up through the parents the kernel names, as deep as any folder a player keeps.
        for (int depth = 0; depth < 256 && !(below = sameFile(here, topStat)); ++depth) {
            const Word up = call(kOpenAt, at, reinterpret_cast<Word>(".."), kPathOnly | kFolderOnly | kCloseOnExec);
            if (up < 0 || call(kFstat, up, reinterpret_cast<Word>(&parent)) != 0 || sameFile(parent, here)) {
                if (up >= 0) call(kClose, up);
                known = up >= 0;  // the top of the file system: outside
                break;
            }
            call(kClose, at);
            at = up;
            here = parent;
        }
    }
    if (topFd >= 0) call(kClose, topFd);
    if (at >= 0) call(kClose, at);
    return below;
}

bool unixIsNamed(HANDLE folder, const std::wstring& name, HANDLE file, bool& known) {
    known = false;
    if (!wineOnLinux()) return false;
    const Descriptor opened(descriptorOf(file)), in(descriptorOf(folder));
    if (opened.fd < 0 || in.fd < 0) return false;
    known = true;
    return isTheFile(in.fd, spelled(in.fd, name), opened.fd);
}

DWORD unixRename(HANDLE file, HANDLE fromFolder, const std::wstring& fromName, HANDLE toFolder, const std::wstring& toName,
                 bool replace) {
    const Descriptor opened(descriptorOf(file)), from(descriptorOf(fromFolder)), to(descriptorOf(toFolder));
    if (opened.fd < 0 || from.fd < 0 || to.fd < 0) return SetLastError(ERROR_INVALID_HANDLE), ERROR_INVALID_HANDLE;
    const std::string source = spelled(from.fd, fromName), target = spelled(to.fd, toName);
    if (!isTheFile(from.fd, source, opened.fd)) return SetLastError(ERROR_FILE_NOT_FOUND), ERROR_FILE_NOT_FOUND;
    const Word sourceName = reinterpret_cast<Word>(source.c_str()), targetName = reinterpret_cast<Word>(target.c_str());
    if (!replace) {
        const Word moved = call(kRenameAt2, from.fd, sourceName, to.fd, targetName, kNoReplace);
        // FUSE file systems answer the flag with EINVAL: a look at the name just before the move.
        if (moved != -kInvalid) return failed(moved);
        Stat there{};
        if (call(kStatAt, to.fd, targetName, reinterpret_cast<Word>(&there), kNoFollowAt) == 0)
            return SetLastError(ERROR_ALREADY_EXISTS), ERROR_ALREADY_EXISTS;
    }
    return failed(call(kRenameAt, from.fd, sourceName, to.fd, targetName));
}

DWORD unixLink(HANDLE file, HANDLE toFolder, const std::wstring& toName) {
    const Descriptor opened(descriptorOf(file)), to(descriptorOf(toFolder));
    if (opened.fd < 0 || to.fd < 0) return SetLastError(ERROR_INVALID_HANDLE), ERROR_INVALID_HANDLE;
    // The open file itself, by the name the kernel gives its descriptor: no name to swap.
    const std::string self = "/proc/self/fd/" + std::to_string(opened.fd), target = spelled(to.fd, toName);
    const Word result = call(kLinkAt, kAtCurrentFolder, reinterpret_cast<Word>(self.c_str()), to.fd,
                             reinterpret_cast<Word>(target.c_str()), kFollowAt);
    // Without /proc no link can be made this way: a copy is.
    return failed(result == -2 && !isTheFile(to.fd, target, opened.fd) ? -95 : result);
}

DWORD unixRemove(HANDLE folder, const std::wstring& name, HANDLE file) {
    const Descriptor opened(descriptorOf(file)), in(descriptorOf(folder));
    if (opened.fd < 0 || in.fd < 0) return SetLastError(ERROR_INVALID_HANDLE), ERROR_INVALID_HANDLE;
    const std::string spelling = spelled(in.fd, name);
    if (!isTheFile(in.fd, spelling, opened.fd)) return SetLastError(ERROR_FILE_NOT_FOUND), ERROR_FILE_NOT_FOUND;
    return failed(call(kUnlinkAt, in.fd, reinterpret_cast<Word>(spelling.c_str()), 0));
}

bool copyUnixMode(const std::string& from, const std::string& to, const FileIdentity& made, IoFailure& why) {
    const std::string oldName = unixName(from), newName = unixName(to);
    if (oldName.empty() || newName.empty()) return why = {Fault::NotWritable, "its Unix name is unknown"}, false;
    Stat old{}, now{};
    if (call(kStat, reinterpret_cast<Word>(oldName.c_str()), reinterpret_cast<Word>(&old)) != 0) return true;
    const Word fd = call(kOpen, reinterpret_cast<Word>(newName.c_str()), kReadOnly | kNoFollow | kNonBlock | kCloseOnExec);
    if (fd < 0) return why = {Fault::NotWritable, "its Unix mode cannot be set: error " + std::to_string(-fd)}, false;
    // The name must still be the file made: nothing may have taken its place.
    Word error = call(kFstat, fd, reinterpret_cast<Word>(&now));
    if (error == 0 && now.inode != made.index) error = -kNotPermitted;
    else if (error == 0) error = call(kFchmod, fd, old.mode & 07777);
    call(kClose, fd);
    if (error == 0) return true;
    const bool unsupported = error == -kNotImplemented || error == -kNotSupported || error == -kNotPermitted;
    if (unsupported && now.inode == made.index && (now.mode & ~old.mode & 07777) == 0) return true;
    return why = {Fault::NotWritable, "its Unix mode cannot be kept: error " + std::to_string(-error)}, false;
}
#else
}  // namespace

bool copyUnixMode(const std::string&, const std::string&, const FileIdentity&, IoFailure&) { return true; }

bool unixBelow(HANDLE, HANDLE, bool& known) { return known = false; }

bool unixIsNamed(HANDLE, const std::wstring&, HANDLE, bool& known) { return known = false; }

DWORD unixRename(HANDLE, HANDLE, const std::wstring&, HANDLE, const std::wstring&, bool) { return ERROR_NOT_SUPPORTED; }
DWORD unixLink(HANDLE, HANDLE, const std::wstring&) { return ERROR_NOT_SUPPORTED; }
DWORD unixRemove(HANDLE, const std::wstring&, HANDLE) { return ERROR_NOT_SUPPORTED; }
#endif


}  // namespace changer::detail

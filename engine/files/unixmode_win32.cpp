#include "unixmode_win32.h"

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

Word call(Word number, Word a, Word b = 0, Word c = 0) {
    Word result;
    asm volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
    return result;
}

// The x86-64 kernel's struct stat, as far as it is needed here.
struct Stat {
    std::uint64_t device, inode, links;
    std::uint32_t mode, user, group, pad;
    std::uint64_t rest[13];
};
static_assert(sizeof(Stat) == 144, "the kernel writes 144 bytes");

constexpr Word kOpen = 2, kClose = 3, kStat = 4, kFstat = 5, kFchmod = 91;
constexpr Word kReadOnly = 0, kNoFollow = 0400000, kNonBlock = 04000, kCloseOnExec = 02000000;
constexpr Word kNotImplemented = 38, kNotSupported = 95, kNotPermitted = 1;

}  // namespace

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
#endif


}  // namespace changer::detail

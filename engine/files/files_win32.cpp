#include "files.h"
#include "files_common.h"
#include "leads.h"
#include "widetext.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace changer {

std::wstring detail::finalNameOf(void* handle) {
    std::wstring name(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= name.size()) {
        name.resize(n + 1);
        n = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (n == 0 || n >= name.size()) return L"";
    name.resize(n);
    if (name.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + name.substr(8);
    if (name.compare(0, 4, L"\\\\?\\") == 0) return name.substr(4);
    return name;
}

namespace {

std::string systemText(DWORD error) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = n && text ? std::string(text, n) : "error " + std::to_string(error);
    LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.'))
        result.pop_back();
    return result;
}

Fault faultOf(DWORD error, Fault otherwise) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return Fault::NotFound;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return Fault::Locked;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return Fault::NotWritable;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return Fault::WriteError;
    default: return otherwise;
    }
}

IoFailure systemFailure(DWORD error, Fault otherwise) { return {faultOf(error, otherwise), systemText(error)}; }

bool holdByOther(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

// What a failed look at a name means: nothing is there, or (counted) it could not be told.
bool nothingThere(const std::string& hostPath, DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) return true;
    detail::lookupFailed(hostPath, systemText(error));
    return false;
}

// A handle that only asks about the file at `hostPath`; INVALID_HANDLE_VALUE when nothing is
// there or the look failed (counted).
HANDLE openToLook(const std::string& hostPath) {
    if (detail::injectedLookupFailure()) {
        detail::lookupFailed(hostPath, detail::kInjectedFailure);
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE h = CreateFileW(wide(hostPath).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) nothingThere(hostPath, GetLastError());
    return h;
}

// GetFileAttributesW; INVALID_FILE_ATTRIBUTES when nothing is there or the look failed
// (counted), with the system's error kept.
DWORD attributesOf(const std::string& hostPath) {
    if (detail::injectedLookupFailure()) {
        detail::lookupFailed(hostPath, detail::kInjectedFailure);
        SetLastError(ERROR_IO_DEVICE);
        return INVALID_FILE_ATTRIBUTES;
    }
    const DWORD attributes = GetFileAttributesW(wide(hostPath).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        nothingThere(hostPath, error);
        SetLastError(error);
    }
    return attributes;
}

FileIdentity identityOfHandle(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return {};
    return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, true};
}

}  // namespace

FileSource::~FileSource() {
    if (handle_) CloseHandle(handle_);
}

std::unique_ptr<FileSource> FileSource::open(const std::string& hostPath, IoFailure& why) {
    const DWORD attributes = GetFileAttributesW(wide(hostPath).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        why = {Fault::NotRegular, ""};
        return nullptr;
    }
    const HANDLE h = CreateFileW(wide(hostPath).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        why = systemFailure(error, Fault::NotReadable);
        if (why.fault == Fault::NotWritable) why.fault = Fault::NotReadable;
        return nullptr;
    }
    // Pipes and devices could keep a read waiting for ever.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        why = {Fault::NotRegular, ""};
        return nullptr;
    }
    std::unique_ptr<FileSource> source(new FileSource);
    source->handle_ = h;
    return source;
}

std::string FileSource::leadsTo() const { return utf8(detail::finalNameOf(handle_)); }

bool FileSource::rewind() {
    if (SetFilePointerEx(handle_, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return true;
    error_ = systemText(GetLastError());
    return false;
}

std::ptrdiff_t FileSource::read(char* buffer, std::size_t size) {
    DWORD got = 0;
    const DWORD ask = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    if (!ReadFile(handle_, buffer, ask, &got, nullptr)) {
        error_ = systemText(GetLastError());
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

bool regularFileExists(const std::string& hostPath, IoFailure& why) {
    const DWORD attributes = attributesOf(hostPath);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        why = error == ERROR_FILE_NOT_FOUND ? IoFailure{Fault::NotFound, ""} : systemFailure(error, Fault::NotReadable);
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        why = {Fault::NotRegular, ""};
        return false;
    }
    return true;
}

namespace {

// Retries a step that another program (an editor, a virus scanner, an indexer) may block for
// a moment, with growing pauses, before reporting it.
template <class Step>
bool retryWhileHeld(Step step, IoFailure& why) {
    const auto deadline = std::chrono::steady_clock::now() + detail::lockRetryBudget();
    auto pause = std::chrono::milliseconds(5);
    for (;;) {
        if (step()) return true;
        const DWORD error = GetLastError();
        if (!holdByOther(error) || std::chrono::steady_clock::now() + pause > deadline) {
            why = systemFailure(error, Fault::NotWritable);
            if (holdByOther(error)) why.fault = Fault::Locked;
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(200));
    }
}

}  // namespace

bool checkReplaceable(const std::string& hostTarget, IoFailure& why) {
    const DWORD attributes = attributesOf(hostTarget);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return true;  // to be created; its folder is there
        why = systemFailure(error, Fault::NotWritable);
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        why = {Fault::NotRegular, ""};
        return false;
    }
    // Checked here: some platforms' move replaces a read-only file without complaint.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        why = {Fault::ReadOnly, "the file is marked read-only"};
        return false;
    }
    // The move needs the file free of programs that hold it without sharing its deletion: ask
    // now, so a held file refuses the install before anything is written. Such holds are often
    // brief (a virus scanner, an indexer): retry with growing pauses first.
    return retryWhileHeld(
        [&] {
            const HANDLE probe = CreateFileW(wide(hostTarget).c_str(), DELETE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (probe == INVALID_HANDLE_VALUE) return false;
            CloseHandle(probe);
            return true;
        },
        why);
}

bool identityOf(const std::string& hostPath, FileIdentity& id) {
    const HANDLE h = openToLook(hostPath);
    if (h == INVALID_HANDLE_VALUE) return false;
    id = identityOfHandle(h);
    if (!id.known) detail::lookupFailed(hostPath, systemText(GetLastError()));
    CloseHandle(h);
    return id.known;
}

bool fileNumberOf(const std::string& hostPath, std::uint64_t& number) {
    const HANDLE h = openToLook(hostPath);
    if (h == INVALID_HANDLE_VALUE) return false;
    // The file system's own number, without the volume's serial that GetFileInformationByHandle
    // also asks for.
    FILE_INTERNAL_INFORMATION info{};
    IO_STATUS_BLOCK io{};
    const bool ok = NT_SUCCESS(NtQueryInformationFile(h, &io, &info, sizeof info, FileInternalInformation));
    CloseHandle(h);
    if (ok) number = static_cast<std::uint64_t>(info.IndexNumber.QuadPart);
    else detail::lookupFailed(hostPath, "its file number could not be read");
    return ok;
}

std::string replacedPath(const std::string& hostTarget) { return hostTarget; }

bool somethingAt(const std::string& hostPath) { return attributesOf(hostPath) != INVALID_FILE_ATTRIBUTES; }

namespace {

// Under Wine on Linux the Unix mode is what every other program sees. Wine makes a new file's
// mode from its umask and from the access control list set on it, and cannot express every mode
// that way (measured with Wine 8: an owner who may read and write gives the group read, 0600
// becomes 0640; the list a 0644 file shows, copied, gives 0775). So the mode itself is copied,
// by the kernel's own calls on the files' Unix names: Wine offers no call of its own for it.
namespace unixside {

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

// Gives the new file `to` (made by this process, its identity `made`) the Unix mode of `from`;
// where the file system keeps no modes, keeps what it has if that is no wider.
bool copyMode(const std::string& from, const std::string& to, const FileIdentity& made, IoFailure& why) {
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
bool copyMode(const std::string&, const std::string&, const FileIdentity&, IoFailure&) { return true; }
#endif

}  // namespace unixside

bool copyAttributesAndList(const std::string& from, HANDLE to, IoFailure& why);

// Gives the file open as `to` the attributes and the access control list of the file at
// `from`, as a replace would keep them; under Wine on Linux the Unix mode too.
bool copyRights(const std::string& from, HANDLE to, const std::string& toPath, IoFailure& why) {
    if (!copyAttributesAndList(from, to, why)) return false;
    return !unixside::wineOnLinux() || unixside::copyMode(from, toPath, identityOfHandle(to), why);
}

// The attributes and the access control list of `from` onto `to`.
bool copyAttributesAndList(const std::string& from, HANDLE to, IoFailure& why) {
    const std::wstring source = wide(from);
    const DWORD attributes = attributesOf(from);
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;  // nothing to take them from (or counted)
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(to, FileBasicInfo, &basic, sizeof basic)) {
        basic.FileAttributes = (attributes & kKept) ? (attributes & kKept) : FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(to, FileBasicInfo, &basic, sizeof basic);
    }
    DWORD needed = 0;
    constexpr SECURITY_INFORMATION kWhat = DACL_SECURITY_INFORMATION;
    GetFileSecurityW(source.c_str(), kWhat, nullptr, 0, &needed);
    if (needed == 0) return true;  // a file system without them
    std::vector<char> descriptor(needed);
    if (!GetFileSecurityW(source.c_str(), kWhat, descriptor.data(), needed, &needed)) return true;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor.data(), &present, &dacl, &defaulted) || !present) return true;
    SECURITY_DESCRIPTOR copy;
    if (!InitializeSecurityDescriptor(&copy, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&copy, TRUE, dacl, FALSE) || !SetKernelObjectSecurity(to, kWhat, &copy)) {
        why = {Fault::NotWritable, "its access control list cannot be kept: " + systemText(GetLastError())};
        return false;
    }
    return true;
}

HANDLE createNew(const std::string& path, DWORD access, IoFailure& why) {
    if (detail::injectedFailure()) {
        why = {Fault::WriteError, detail::kInjectedFailure};
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE h = CreateFileW(wide(path).c_str(), access, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) why = systemFailure(GetLastError(), Fault::NotWritable);
    return h;
}

bool writeAll(HANDLE h, const char* data, std::size_t size, IoFailure& why) {
    while (size > 0) {
        if (detail::injectedFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
        const DWORD ask = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        // A full disk can report success with fewer bytes written than asked.
        if (!WriteFile(h, data, ask, &written, nullptr)) return why = systemFailure(GetLastError(), Fault::WriteError), false;
        if (written == 0) return why = systemFailure(ERROR_DISK_FULL, Fault::WriteError), false;
        data += written;
        size -= written;
    }
    return true;
}

bool flushAndClose(HANDLE& h, IoFailure& why) {
    const IoFailure injected{Fault::WriteError, detail::kInjectedFailure};
    if (detail::injectedFailure()) return why = injected, false;
    if (!FlushFileBuffers(h)) return why = systemFailure(GetLastError(), Fault::WriteError), false;
    if (detail::injectedFailure()) return why = injected, false;
    if (!CloseHandle(std::exchange(h, nullptr))) return why = systemFailure(GetLastError(), Fault::WriteError), false;
    return true;
}

}  // namespace

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
    if (exists_) DeleteFileW(wide(path_).c_str());
    exists_ = false;
}

bool ReplacementFile::open(const std::string& hostPath, const std::string& rightsOf, IoFailure& why,
                           const std::function<bool(const FileIdentity&)>& onMade) {
    discard();
    path_ = hostPath;
    const HANDLE h = createNew(path_, GENERIC_WRITE | WRITE_DAC | FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES, why);
    if (h == INVALID_HANDLE_VALUE) return false;
    handle_ = h;
    exists_ = true;
    identity_ = identityOfHandle(h);
    if (onMade && !onMade(identity_)) {
        why = {Fault::WriteError, "given up"};
        discard();
        return false;
    }
    if (!rightsOf.empty() && !copyRights(rightsOf, h, path_, why)) {
        discard();
        return false;
    }
    failure_ = {};
    return true;
}

bool ReplacementFile::write(const char* data, std::size_t size) {
    if (!handle_) return false;
    return writeAll(handle_, data, size, failure_);
}

bool ReplacementFile::finish(IoFailure& why) {
    // Any failure leaves the file gone.
    if (!handle_ || !flushAndClose(handle_, why)) {
        if (!handle_ && !exists_) why = failure_;
        discard();
        return false;
    }
    return true;
}

detail::LinkOutcome detail::hardLink(const std::string& existing, const std::string& made, FileIdentity& id,
                                    IoFailure& why) {
    if (CreateHardLinkW(wide(made).c_str(), wide(existing).c_str(), nullptr)) {
        identityOf(made, id);
        return LinkOutcome::Made;
    }
    // FAT and exFAT have no hard links; anything else is a real failure.
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SAME_DEVICE ||
        error == ERROR_TOO_MANY_LINKS)
        return LinkOutcome::NotHere;
    why = systemFailure(error, Fault::NotWritable);
    return LinkOutcome::Failed;
}

void detail::removeMade(const std::string& path, const FileIdentity&) { DeleteFileW(wide(path).c_str()); }

bool detail::copyAsNewFile(const std::string& hostExisting, const std::string& hostNew, FileIdentity& made,
                           IoFailure& why, const std::function<bool(const FileIdentity&)>& onMade) {
    IoFailure openFailure;
    auto source = FileSource::open(hostExisting, openFailure);
    if (!source) return why = openFailure, false;
    HANDLE out = createNew(hostNew, GENERIC_WRITE | WRITE_DAC | FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES, why);
    if (out == INVALID_HANDLE_VALUE) return false;
    made = identityOfHandle(out);
    bool ok = (!onMade || onMade(made) || (why = {Fault::WriteError, "given up"}, false)) && copyRights(hostExisting, out, hostNew, why);
    std::unique_ptr<char[]> buffer(new char[kDefaultLineBuffer]);
    while (ok) {
        const std::ptrdiff_t n = source->read(buffer.get(), kDefaultLineBuffer);
        if (n == 0) break;
        if (n < 0) {
            why = {Fault::NotReadable, source->errorText()};
            ok = false;
            break;
        }
        ok = writeAll(out, buffer.get(), static_cast<std::size_t>(n), why);
    }
    ok = ok && flushAndClose(out, why);
    if (out) CloseHandle(out);
    if (!ok) DeleteFileW(wide(hostNew).c_str());
    return ok;
}

bool moveOver(const std::string& from, const std::string& to, IoFailure& why) {
    if (detail::injectedFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
    const std::wstring source = wide(from), target = wide(to);
    return retryWhileHeld(
        [&] { return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0; },
        why);
}

bool moveToFreeName(const std::string& from, const std::string& to, IoFailure& why) {
    if (detail::injectedFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
    const std::wstring source = wide(from), target = wide(to);
    // Without MOVEFILE_REPLACE_EXISTING a name that is there stays, and the move fails.
    return retryWhileHeld([&] { return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0; }, why);
}

bool removeProven(const std::string& hostPath, const FileIdentity& expected, IoFailure& why) {
    // Wine shows a Linux link as the file it points to, and deleting it there deletes that file:
    // only a name whose file is the one the install made goes.
    FileIdentity found;
    const DWORD attributes = GetFileAttributesW(wide(hostPath).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return why = systemFailure(GetLastError(), Fault::NotFound), false;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) || !identityOf(hostPath, found) ||
        found != expected)
        return why = {Fault::NotWritable, "it is not the file the install made"}, false;
    if (detail::injectedCleanUpFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
    if (!DeleteFileW(wide(hostPath).c_str())) return why = systemFailure(GetLastError(), Fault::NotWritable), false;
    return true;
}

bool removeUnproven(const std::string& hostPath, IoFailure& why) {
    // Wine shows a Linux link as the file it points to, and deleting it by its name deletes that
    // file: the name goes only when the file opened at it is known by that very name, inside the
    // add-on's folder, and it goes through the handle that was looked at, which no one can move
    // while it is held (no FILE_SHARE_DELETE).
    const HANDLE h = CreateFileW(wide(hostPath).c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return why = systemFailure(GetLastError(), Fault::NotFound), false;
    const std::unique_ptr<void, decltype(&CloseHandle)> held(h, &CloseHandle);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return why = systemFailure(GetLastError(), Fault::NotWritable), false;
    const IoFailure notOurs{Fault::NotRegular, "it is not a file the install made"};
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return why = notOurs, false;
    const std::string leads = utf8(detail::finalNameOf(h));
    const auto cut = hostPath.find_last_of("\\/");
    const std::string folder = whereItLeads(cut == std::string::npos ? "." : hostPath.substr(0, cut + 1));
    const std::string name = cut == std::string::npos ? hostPath : hostPath.substr(cut + 1);
    if (leads.empty() || folder.empty() || !sameLeads(leads, folder + (folder.back() == '\\' ? "" : "\\") + name))
        return why = notOurs, false;
    if (!leadsInside(leads, whereItLeads("."))) return why = {Fault::NotWritable, leadsOutside(leads)}, false;
    if (detail::injectedCleanUpFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
    FILE_DISPOSITION_INFO dispose{TRUE};
    if (!SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose))
        return why = systemFailure(GetLastError(), Fault::NotWritable), false;
    return true;
}

bool syncFolderOf(const std::string&, IoFailure& why) {
    // MOVEFILE_WRITE_THROUGH makes each move last; Windows has no folder flush to ask for.
    if (detail::injectedCleanUpFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
    return true;
}

namespace {

// Byte 2^62, as the folder's lock: Wine holds it as a POSIX lock that a native changer meets.
bool lockRecord(HANDLE h, IoFailure& why) {
    OVERLAPPED at{};
    at.OffsetHigh = 1u << 30;
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return why = {Fault::Busy, ""}, false;
    return why = systemFailure(error, Fault::NotReadable), false;
}

}  // namespace

RecordFile::~RecordFile() { close(); }

void RecordFile::close() {
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
}

bool RecordFile::create(const std::string& hostPath, IoFailure& why) {
    close();
    if (detail::injectedFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
    // Others may read it, never open it to write: a Windows program that would take it over
    // meets a sharing violation before it meets the lock.
    const HANDLE h = CreateFileW(wide(hostPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return why = systemFailure(GetLastError(), Fault::NotWritable), false;
    if (!lockRecord(h, why)) {
        CloseHandle(h);
        DeleteFileW(wide(hostPath).c_str());
        if (why.fault == Fault::Busy) why = {Fault::NotWritable, "it cannot be locked"};
        return false;
    }
    handle_ = h;
    return true;
}

bool RecordFile::claim(const std::string& hostPath, IoFailure& why) {
    close();
    const HANDLE h = CreateFileW(wide(hostPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // The Windows install that writes it keeps it to itself.
        if (error == ERROR_SHARING_VIOLATION) return why = {Fault::Busy, ""}, false;
        return why = systemFailure(error, Fault::NotReadable), false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        CloseHandle(h);
        return why = {Fault::NotRegular, ""}, false;
    }
    if (!lockRecord(h, why)) {
        CloseHandle(h);
        return false;
    }
    handle_ = h;
    return true;
}

bool RecordFile::readAll(std::string& bytes, std::size_t limit, IoFailure& why) {
    bytes.clear();
    char buffer[16384];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(handle_, buffer, sizeof buffer, &n, nullptr)) return why = systemFailure(GetLastError(), Fault::NotReadable), false;
        if (n == 0) return true;
        bytes.append(buffer, n);
        if (bytes.size() > limit) {
            bytes.resize(limit + 1);
            return why = {Fault::NotReadable, "too large"}, false;
        }
    }
}

FileIdentity RecordFile::identity() const { return handle_ ? identityOfHandle(handle_) : FileIdentity{}; }

bool RecordFile::append(const std::string& text, IoFailure& why, bool toDisk) {
    if (!handle_) return why = {Fault::WriteError, "not open"}, false;
    if (!writeAll(handle_, text.data(), text.size(), why)) return false;
    if (toDisk && !FlushFileBuffers(handle_)) return why = systemFailure(GetLastError(), Fault::WriteError), false;
    return true;
}

ScratchFile::~ScratchFile() {
    if (handle_) CloseHandle(handle_);
}

bool ScratchFile::open(IoFailure& why) {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    if (n == 0 || n > MAX_PATH) return why = systemFailure(GetLastError(), Fault::NotWritable), false;
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring path = std::wstring(base) + L"changer-dry-run-" + std::to_wstring(GetCurrentProcessId()) +
                                  L"-" + std::to_wstring(serial++) + L".tmp";
        // Deleted when closed, by the system when the process ends however it ends.
        const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return why = systemFailure(GetLastError(), Fault::NotWritable), false;
        }
        handle_ = h;
        readPath_ = utf8(path);
        return true;
    }
    return why = {Fault::NotWritable, "no free name in the temporary folder"}, false;
}

bool ScratchFile::write(const char* data, std::size_t size) { return writeAll(handle_, data, size, failure_); }

bool isLink(const std::string& hostPath) {
    const DWORD attributes = attributesOf(hostPath);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool replacesThroughLink(const std::string&) { return false; }

FolderLock::~FolderLock() {
    if (!handle_) return;
    OVERLAPPED at{};
    at.OffsetHigh = 1u << 30;
    UnlockFileEx(handle_, 0, 1, 0, &at);
    CloseHandle(handle_);
}

bool FolderLock::acquire(std::chrono::milliseconds wait, IoFailure& why) {
    // The lock file is the folder's, whatever the path's spelling (C: or Z:, a short name, a
    // link): one file, one lock. Wine keeps the byte's lock as a POSIX lock on the file, which a
    // native changer's lock on the same byte meets.
    const HANDLE h = CreateFileW(wide(kLockFile).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // No file can be made here, so no install can write here either.
        if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) return true;
        why = systemFailure(error, Fault::NotWritable);
        return false;
    }
    const bool taken = detail::waitForLock(wait, [&](IoFailure& failed) {
        OVERLAPPED at{};
        at.OffsetHigh = 1u << 30;  // byte 2^62, as the native lock
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return detail::LockTry::Taken;
        const DWORD error = GetLastError();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return detail::LockTry::Held;
        failed = systemFailure(error, Fault::NotReadable);
        return detail::LockTry::Failed;
    }, why);
    if (taken) handle_ = h;
    else CloseHandle(h);
    return taken;
}

}  // namespace changer

#include "files.h"

#include "beneath_win32.h"
#include "files_common.h"
#include "leads.h"
#include "wineunix_win32.h"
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

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr NTSTATUS kIsAFolder = static_cast<NTSTATUS>(0xC00000BA);  // STATUS_FILE_IS_A_DIRECTORY

using detail::Beneath;
using detail::Handle;
using detail::Reach;

// What a failed look at a name means: nothing is there, or (counted) it could not be told.
bool nothingThere(const std::string& hostPath, DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) return true;
    detail::lookupFailed(hostPath, systemText(error));
    return false;
}

// A walk for a look: false when nothing is there or (counted) the walk failed.
bool walkToLook(Beneath& at, const std::string& hostPath, IoFailure& why) {
    if (at.walk(hostPath, Reach::Look, why)) return true;
    if (why.fault != Fault::NotFound || !why.detail.empty()) detail::lookupFailed(hostPath, why.detail);
    return false;
}

// A handle that only asks about the file at `hostPath`, a link followed; empty when nothing is
// there or the look failed (counted).
Handle openToLook(const std::string& hostPath) {
    if (detail::injectedLookupFailure()) {
        detail::lookupFailed(hostPath, detail::kInjectedFailure);
        return {};
    }
    Beneath at;
    IoFailure why;
    Handle h;
    if (!walkToLook(at, hostPath, why)) return h;
    const NTSTATUS status = at.open(FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0, h);
    if (!NT_SUCCESS(status)) nothingThere(hostPath, detail::errorOf(status));
    return h;
}

// The attributes of what is at `hostPath` (a link's own); INVALID_FILE_ATTRIBUTES when nothing
// is there (Fault::NotFound without words; `folderThere` says whether the name's folder is) or
// the look failed (counted, `why` says).
DWORD attributesOf(const std::string& hostPath, IoFailure& why, bool* folderThere = nullptr) {
    if (folderThere) *folderThere = false;
    if (detail::injectedLookupFailure()) {
        detail::lookupFailed(hostPath, detail::kInjectedFailure);
        why = {Fault::NotReadable, detail::kInjectedFailure};
        return INVALID_FILE_ATTRIBUTES;
    }
    Beneath at;
    if (!walkToLook(at, hostPath, why)) return INVALID_FILE_ATTRIBUTES;
    ULONG attributes = 0;
    const NTSTATUS status = at.attributes(attributes);
    if (NT_SUCCESS(status)) return attributes;
    const DWORD error = detail::errorOf(status);
    if (nothingThere(hostPath, error)) {
        why = {Fault::NotFound, ""};
        if (folderThere) *folderThere = error == ERROR_FILE_NOT_FOUND;
    } else {
        why = systemFailure(error, Fault::NotReadable);
    }
    return INVALID_FILE_ATTRIBUTES;
}

FileIdentity identityOfHandle(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return {};
    return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, true};
}

// Whether the name `at` names, reached from its folder's handle, is the file numbered `number`.
bool holds(const Beneath& at, std::uint64_t number) {
    Handle h;
    std::uint64_t there = 0;
    return NT_SUCCESS(at.open(FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, FILE_OPEN_REPARSE_POINT, h)) &&
           detail::fileNumberOfHandle(h.get(), there) && there == number;
}

// Makes the file `at` names, which must not exist, from its folder's handle; invalid with `why`.
// Wine renames and removes a file by the name it recorded when it made it, so that name must
// be this one, in a folder still where it was.
Handle createNew(const Beneath& at, ACCESS_MASK access, ULONG share, IoFailure& why) {
    if (detail::injectedFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, Handle{};
    Handle h;
    if (!detail::wineOnLinux() && !at.inPlace(why)) return h;
    const NTSTATUS status = at.open(access | FILE_READ_ATTRIBUTES, share, FILE_CREATE, FILE_NON_DIRECTORY_FILE, h);
    if (!NT_SUCCESS(status)) return why = systemFailure(detail::errorOf(status), Fault::NotWritable), Handle{};
    if (detail::wineOnLinux()) return h;  // changed by the kernel from the folders' descriptors
    // Not removed when it is not: a removal would go by the wrong name.
    if (!at.isThisName(h.get())) return why = {Fault::NotWritable, "the file made is not where it was made"}, Handle{};
    if (!at.inPlace(why)) return Handle{};
    return h;
}

// Deletes the file `at` names: never a folder or a link, never what a link leads to, only the
// file `expected` names when one is given; `notOurs` says why it is left.
bool removeAt(const Beneath& at, const FileIdentity* expected, const IoFailure& notOurs, IoFailure& why) {
    // Held without sharing its deletion: no one moves it between the look and the removal.
    Handle h;
    const NTSTATUS status = at.open(DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN,
                                    FILE_OPEN_REPARSE_POINT | FILE_NON_DIRECTORY_FILE, h);
    if (status == kIsAFolder) return why = notOurs, false;
    if (!NT_SUCCESS(status)) return why = systemFailure(detail::errorOf(status), Fault::NotFound), false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h.get(), &info)) return why = systemFailure(GetLastError(), Fault::NotWritable), false;
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return why = notOurs, false;
    if (expected && identityOfHandle(h.get()) != *expected) return why = notOurs, false;
    // Wine shows a Linux link as the file it leads to: only a file known by this very name goes
    // (under Wine the kernel's removal asks that itself).
    if (!detail::wineOnLinux() && (!at.isThisName(h.get()) || !at.leadsInside(h.get(), why) || !at.inPlace(why)))
        return why.detail.empty() ? (why = notOurs, false) : false;
    if (detail::injectedCleanUpFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
    if (!detail::removeOpen(at, h.get())) {
        const DWORD error = GetLastError();
        return why = error == ERROR_FILE_NOT_FOUND ? notOurs : systemFailure(error, Fault::NotWritable), false;
    }
    return true;
}

const IoFailure kNotMade{Fault::NotWritable, "it is not the file the install made"};

}  // namespace

FileSource::~FileSource() {
    if (handle_) CloseHandle(handle_);
}

std::unique_ptr<FileSource> FileSource::open(const std::string& hostPath, IoFailure& why) {
    Beneath at;
    Handle h;
    NTSTATUS status = 0;
    if (!at.walk(hostPath, Reach::Read, why)) {
    } else if (status = at.open(GENERIC_READ, kShareAll, FILE_OPEN, FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY, h);
               status == kIsAFolder) {
        why = {Fault::NotRegular, ""};
    } else if (!NT_SUCCESS(status)) {
        why = systemFailure(detail::errorOf(status), Fault::NotReadable);
    } else if (GetFileType(h.get()) != FILE_TYPE_DISK) {
        // Pipes and devices could keep a read waiting for ever.
        why = {Fault::NotRegular, ""};
    } else if (at.leadsInside(h.get(), why)) {
        std::unique_ptr<FileSource> source(new FileSource);
        source->handle_ = h.release();
        return source;
    }
    if (why.fault == Fault::NotWritable) why.fault = Fault::NotReadable;
    return nullptr;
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
    const DWORD attributes = attributesOf(hostPath, why);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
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
    bool folderThere = false;
    const DWORD attributes = attributesOf(hostTarget, why, &folderThere);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (why.fault != Fault::NotFound || !why.detail.empty()) return false;
        if (folderThere) return true;  // to be created
        return why = systemFailure(ERROR_PATH_NOT_FOUND, Fault::NotWritable), false;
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
    Beneath at;
    if (!at.walk(hostTarget, Reach::Use, why)) return false;
    // The move needs the file free of programs that hold it without sharing its deletion: ask
    // now, so a held file refuses the install before anything is written. Such holds are often
    // brief (a virus scanner, an indexer): retry with growing pauses first.
    return retryWhileHeld(
        [&] {
            Handle probe;
            const NTSTATUS status = at.open(DELETE, kShareAll, FILE_OPEN, 0, probe);
            return NT_SUCCESS(status) || (detail::errorOf(status), false);
        },
        why);
}

bool identityOf(const std::string& hostPath, FileIdentity& id) {
    const Handle h = openToLook(hostPath);
    if (!h) return false;
    id = identityOfHandle(h.get());
    if (!id.known) detail::lookupFailed(hostPath, systemText(GetLastError()));
    return id.known;
}

bool fileNumberOf(const std::string& hostPath, std::uint64_t& number) {
    const Handle h = openToLook(hostPath);
    if (!h) return false;
    // The file system's own number, without the volume's serial that GetFileInformationByHandle
    // also asks for.
    const bool ok = detail::fileNumberOfHandle(h.get(), number);
    if (!ok) detail::lookupFailed(hostPath, "its file number could not be read");
    return ok;
}

std::string replacedPath(const std::string& hostTarget) { return hostTarget; }

bool somethingAt(const std::string& hostPath) {
    IoFailure why;
    return attributesOf(hostPath, why) != INVALID_FILE_ATTRIBUTES;
}

namespace {


// The attributes and the access control list of `from` onto `to`.
bool copyAttributesAndList(const std::string& from, HANDLE to, IoFailure& why) {
    IoFailure absent;
    const DWORD attributes = attributesOf(from, absent);
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;  // nothing to take them from (or counted)
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(to, FileBasicInfo, &basic, sizeof basic)) {
        basic.FileAttributes = (attributes & kKept) ? (attributes & kKept) : FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(to, FileBasicInfo, &basic, sizeof basic);
    }
    Beneath at;
    Handle source;
    if (!walkToLook(at, from, absent) || !NT_SUCCESS(at.open(READ_CONTROL, kShareAll, FILE_OPEN, 0, source))) return true;
    DWORD needed = 0;
    constexpr SECURITY_INFORMATION kWhat = DACL_SECURITY_INFORMATION;
    GetKernelObjectSecurity(source.get(), kWhat, nullptr, 0, &needed);
    if (needed == 0) return true;  // a file system without them
    std::vector<char> descriptor(needed);
    if (!GetKernelObjectSecurity(source.get(), kWhat, descriptor.data(), needed, &needed)) return true;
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

// Gives the file open as `to` the attributes and the access control list of the file at
// `from`, as a replace would keep them; under Wine on Linux the Unix mode too.
bool copyRights(const std::string& from, HANDLE to, const std::string& toPath, IoFailure& why) {
    if (!copyAttributesAndList(from, to, why)) return false;
    return !detail::wineOnLinux() || detail::copyUnixMode(from, toPath, identityOfHandle(to), why);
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

// A file made and not kept: removed through its handle while the name is still its own.
void discardOpen(const Beneath& at, HANDLE h) {
    IoFailure moved;
    if (detail::wineOnLinux() || (at.isThisName(h) && at.inPlace(moved))) detail::removeOpen(at, h);
}

}  // namespace

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
    if (handle_ && exists_) discardOpen(*at_, handle_);
    if (handle_) CloseHandle(handle_);
    if (!handle_ && exists_) {
        IoFailure ignored;
        removeAt(*at_, &identity_, kNotMade, ignored);
    }
    handle_ = nullptr;
    exists_ = false;
}

bool ReplacementFile::open(const std::string& hostPath, const std::string& rightsOf, IoFailure& why,
                           const std::function<bool(const FileIdentity&)>& onMade) {
    discard();
    path_ = hostPath;
    at_.reset(new Beneath);
    if (!at_->walk(path_, Reach::Use, why)) return false;
    Handle h = createNew(*at_, GENERIC_WRITE | WRITE_DAC | FILE_WRITE_ATTRIBUTES | DELETE, 0, why);
    if (!h) return false;
    handle_ = h.release();
    exists_ = true;
    identity_ = identityOfHandle(handle_);
    if (onMade && !onMade(identity_)) {
        why = {Fault::WriteError, "given up"};
        discard();
        return false;
    }
    if (!rightsOf.empty() && !copyRights(rightsOf, handle_, path_, why)) {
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

namespace {

// The error GetLastError gave for a second name not made: a file system without hard links (FAT,
// exFAT) or at the link limit, where a copy does instead; anything else is a real failure.
bool noLinksHere(DWORD error) {
    return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SAME_DEVICE ||
           error == ERROR_TOO_MANY_LINKS;
}

}  // namespace

// A second name `hostNew` for the file at `hostExisting`, made from both folders' handles.
detail::LinkOutcome detail::hardLink(const std::string& hostExisting, const std::string& hostNew, FileIdentity& made,
                                    IoFailure& why) {
    Beneath from, to;
    Handle source;
    if (!from.walk(hostExisting, Reach::Use, why) || !to.walk(hostNew, Reach::Use, why)) return LinkOutcome::Failed;
    const NTSTATUS status = from.open(FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, FILE_NON_DIRECTORY_FILE, source);
    if (!NT_SUCCESS(status)) return why = systemFailure(detail::errorOf(status), Fault::NotReadable), LinkOutcome::Failed;
    if (!from.leadsInside(source.get(), why)) return LinkOutcome::Failed;
    if (!detail::wineOnLinux() && (!from.inPlace(why) || !to.inPlace(why))) return LinkOutcome::Failed;
    std::uint64_t number = 0;
    if (!detail::fileNumberOfHandle(source.get(), number))
        return why = systemFailure(GetLastError(), Fault::NotReadable), LinkOutcome::Failed;
    if (!detail::linkInto(source.get(), to)) {
        const DWORD error = GetLastError();
        if (noLinksHere(error)) return LinkOutcome::NotHere;
        return why = systemFailure(error, Fault::NotWritable), LinkOutcome::Failed;
    }
    made = identityOfHandle(source.get());
    // Wine links by the names it recorded: the new name, reached from its folder's handle, must
    // be this file. Where it is not, nothing is removed: what the name holds is not known.
    if (!holds(to, number))
        return why = {Fault::NotWritable, "the second name was not made where it was asked for"}, LinkOutcome::Failed;
    if (!detail::wineOnLinux() && !to.inPlace(why)) return LinkOutcome::Failed;
    return LinkOutcome::Made;
}

void detail::removeMade(const std::string& hostPath, const FileIdentity& id) {
    Beneath at;
    IoFailure ignored;
    if (at.walk(hostPath, Reach::Use, ignored)) removeAt(at, &id, kNotMade, ignored);
}

// A copy of `hostExisting` as the new file `hostNew`, flushed, with its access rights.
bool detail::copyAsNewFile(const std::string& hostExisting, const std::string& hostNew, FileIdentity& made,
                           IoFailure& why, const std::function<bool(const FileIdentity&)>& onMade) {
    IoFailure openFailure;
    auto source = FileSource::open(hostExisting, openFailure);
    if (!source) return why = openFailure, false;
    Beneath at;
    if (!at.walk(hostNew, Reach::Use, why)) return false;
    Handle out = createNew(at, GENERIC_WRITE | WRITE_DAC | FILE_WRITE_ATTRIBUTES | DELETE, 0, why);
    if (!out) return false;
    made = identityOfHandle(out.get());
    bool ok = (!onMade || onMade(made) || (why = {Fault::WriteError, "given up"}, false)) &&
              copyRights(hostExisting, out.get(), hostNew, why);
    std::unique_ptr<char[]> buffer(new char[kDefaultLineBuffer]);
    while (ok) {
        const std::ptrdiff_t n = source->read(buffer.get(), kDefaultLineBuffer);
        if (n == 0) break;
        if (n < 0) {
            why = {Fault::NotReadable, source->errorText()};
            ok = false;
            break;
        }
        ok = writeAll(out.get(), buffer.get(), static_cast<std::size_t>(n), why);
    }
    HANDLE h = out.release();
    ok = ok && flushAndClose(h, why);
    if (h) {
        if (!ok) discardOpen(at, h);
        CloseHandle(h);
    } else if (!ok) {
        IoFailure ignored;
        removeAt(at, &made, kNotMade, ignored);
    }
    return ok;
}

namespace {

// `from` given the name `to`, both reached from their folders' handles: over what `to` holds
// (`replace`), or only where nothing is.
bool moveBeneath(const std::string& from, const std::string& to, bool replace, IoFailure& why) {
    if (detail::injectedFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
    Beneath source, target;
    Handle file;
    if (!source.walk(from, Reach::Use, why) || !target.walk(to, Reach::Use, why)) return false;
    const NTSTATUS status = source.open(DELETE | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, FILE_OPEN_REPARSE_POINT, file);
    if (!NT_SUCCESS(status)) return why = systemFailure(detail::errorOf(status), Fault::NotWritable), false;
    std::uint64_t number = 0;
    const bool byKernel = detail::wineOnLinux();
    if (!source.leadsInside(file.get(), why) || (!byKernel && (!source.inPlace(why) || !target.inPlace(why)))) return false;
    if (!detail::fileNumberOfHandle(file.get(), number)) return why = systemFailure(GetLastError(), Fault::NotWritable), false;
    const auto move = [&] {
        // The kernel's rename does not meet Wine's sharing: a program under Wine that holds the
        // target without sharing its deletion is asked first, as Windows' own rename would.
        Handle probe;
        const NTSTATUS held = byKernel ? target.open(DELETE, kShareAll, FILE_OPEN, 0, probe) : 0;
        if (!NT_SUCCESS(held) && detail::errorOf(held) != ERROR_FILE_NOT_FOUND) return false;
        probe.reset();
        return detail::renameInto(file.get(), source, target, replace);
    };
    if (!retryWhileHeld(move, why)) return false;
    // The target, reached from its folder's handle, must now be the file moved.
    if (!holds(target, number)) return why = {Fault::NotWritable, "the file was not moved where it was asked to go"}, false;
    return byKernel || target.inPlace(why);
}

}  // namespace

bool moveOver(const std::string& from, const std::string& to, IoFailure& why) { return moveBeneath(from, to, true, why); }

bool moveToFreeName(const std::string& from, const std::string& to, IoFailure& why) {
    return moveBeneath(from, to, false, why);
}

bool removeProven(const std::string& hostPath, const FileIdentity& expected, IoFailure& why) {
    Beneath at;
    if (!at.walk(hostPath, Reach::Use, why)) return false;
    return removeAt(at, &expected, kNotMade, why);
}

bool removeUnproven(const std::string& hostPath, IoFailure& why) {
    Beneath at;
    if (!at.walk(hostPath, Reach::Use, why)) return false;
    return removeAt(at, nullptr, {Fault::NotRegular, "it is not a file the install made"}, why);
}

bool syncFolderOf(const std::string&, IoFailure& why) {
    // Each move is checked in place; Windows has no folder flush to ask for.
    if (detail::injectedCleanUpFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
    return true;
}

namespace {

// One try at byte 2^62, the lock of the folder and of the record alike: Wine holds it as a POSIX
// lock that a native changer meets.
detail::LockTry lockByte(HANDLE h, IoFailure& why) {
    OVERLAPPED at{};
    at.OffsetHigh = 1u << 30;
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return detail::LockTry::Taken;
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return why = {Fault::Busy, ""}, detail::LockTry::Held;
    return why = systemFailure(error, Fault::NotReadable), detail::LockTry::Failed;
}

bool lockRecord(HANDLE h, IoFailure& why) { return lockByte(h, why) == detail::LockTry::Taken; }

}  // namespace

RecordFile::~RecordFile() { close(); }

void RecordFile::close() {
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
}

bool RecordFile::create(const std::string& hostPath, IoFailure& why) {
    close();
    Beneath at;
    if (!at.walk(hostPath, Reach::Use, why)) return false;
    // Others may read it, never open it to write: a Windows program that would take it over
    // meets a sharing violation before it meets the lock.
    Handle h = createNew(at, GENERIC_WRITE, FILE_SHARE_READ, why);
    if (!h) return false;
    if (!lockRecord(h.get(), why)) {
        // Without DELETE access, which other programs reading it would have to share.
        const FileIdentity made = identityOfHandle(h.get());
        h.reset();
        IoFailure ignored;
        removeAt(at, &made, kNotMade, ignored);
        if (why.fault == Fault::Busy) why = {Fault::NotWritable, "it cannot be locked"};
        return false;
    }
    handle_ = h.release();
    return true;
}

bool RecordFile::claim(const std::string& hostPath, IoFailure& why) {
    close();
    Beneath at;
    if (!at.walk(hostPath, Reach::Use, why)) return false;
    Handle h;
    const NTSTATUS status = at.open(GENERIC_READ | GENERIC_WRITE | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN,
                                    FILE_OPEN_REPARSE_POINT | FILE_NON_DIRECTORY_FILE, h);
    if (status == kIsAFolder) return why = {Fault::NotRegular, ""}, false;
    if (!NT_SUCCESS(status)) {
        const DWORD error = detail::errorOf(status);
        // The Windows install that writes it keeps it to itself.
        if (error == ERROR_SHARING_VIOLATION) return why = {Fault::Busy, ""}, false;
        return why = systemFailure(error, Fault::NotReadable), false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return why = {Fault::NotRegular, ""}, false;
    if (!at.leadsInside(h.get(), why) || !lockRecord(h.get(), why)) return false;
    handle_ = h.release();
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
    IoFailure why;
    const DWORD attributes = attributesOf(hostPath, why);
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
    Beneath at;
    if (!at.walk(kLockFile, Reach::Use, why)) return false;
    Handle held;
    const NTSTATUS status = at.open(GENERIC_READ | GENERIC_WRITE, kShareAll, FILE_OPEN_IF, FILE_NON_DIRECTORY_FILE, held);
    if (!NT_SUCCESS(status)) {
        const DWORD error = detail::errorOf(status);
        // No file can be made here, so no install can write here either.
        if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) return true;
        why = systemFailure(error, Fault::NotWritable);
        return false;
    }
    if (!detail::waitForLock(wait, [&](IoFailure& failed) { return lockByte(held.get(), failed); }, why)) return false;
    handle_ = held.release();
    return true;
}

}  // namespace changer

/*
 * Reaches a file through a chain of open folder handles, so that what was checked is also what
 * gets used. Beneath::walk splits a host path into names and has enter open each folder relative
 * to the one before it, adding it to chain_ once its checks pass; the last name stays unopened in
 * name_. The members that open, list and compare, and the free functions that rename, link and
 * remove, then work from folder() and name_, so a successful walk must come first. Under Wine on
 * Linux the changes go through the unix* calls instead.
 */
#include "beneath_win32.h"

#include "files_common.h"
#include "hostpath.h"
#include "leads.h"
#include "widetext.h"
#include "wineunix_win32.h"

#include <cstring>
#include <system_error>

// ntdll has it; winternl.h does not declare it.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE folder, HANDLE event, PVOID apc, PVOID context, PIO_STATUS_BLOCK io,
                                               PVOID buffer, ULONG size, FILE_INFORMATION_CLASS what, BOOLEAN single,
                                               PUNICODE_STRING mask, BOOLEAN restart);

namespace changer::detail {

void Handle::reset(HANDLE h) {
    if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = h;
}

void DropBeneath::operator()(Beneath* at) const { delete at; }

// Also leaves the error as the thread's last error, so that a function returning only false, such
// as setName, can still be asked through GetLastError.
DWORD errorOf(NTSTATUS status) {
    const DWORD error = RtlNtStatusToDosError(status);
    SetLastError(error);
    return error;
}

namespace {

constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// Others may read and write in a held folder, never rename or remove it.
constexpr ULONG kFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr NTSTATUS kNameNotFound = static_cast<NTSTATUS>(0xC0000034);  // STATUS_OBJECT_NAME_NOT_FOUND
constexpr NTSTATUS kNoSuchFile = static_cast<NTSTATUS>(0xC000000F);    // STATUS_NO_SUCH_FILE
constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006);   // STATUS_NO_MORE_FILES

// A name relative to a folder's handle, as the NT calls take it.
struct RelativeName {
    // Points into the caller's string, and `attributes` points at `text`: the string must outlive
    // this object, and the object must not be copied or moved.
    UNICODE_STRING text{};
    OBJECT_ATTRIBUTES attributes{};
    RelativeName(HANDLE folder, const std::wstring& name) {
        text.Buffer = const_cast<PWSTR>(name.c_str());
        // Lengths count bytes, without a terminating zero: "ini" gives 6.
        text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
        InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    }
};

NTSTATUS openRelative(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                      ULONG options, Handle& out, ULONG attributes = FILE_ATTRIBUTE_NORMAL) {
    RelativeName at(folder, name);
    IO_STATUS_BLOCK io{};
    HANDLE h = nullptr;
    // SYNCHRONIZE is added because NtCreateFile demands it with FILE_SYNCHRONOUS_IO_NONALERT;
    // `out` keeps what it held when the open fails.
    const NTSTATUS status = NtCreateFile(&h, access | SYNCHRONIZE, &at.attributes, &io, nullptr, attributes, share,
                                         disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (NT_SUCCESS(status)) out.reset(h);
    return status;
}

Handle openFolderByPath(const std::wstring& path) {
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. A failure becomes null,
    // since Handle's bool test knows only null as empty.
    const HANDLE h = CreateFileW(path.c_str(), kFolderAccess, kFolderShare, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                 nullptr);
    return Handle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::vector<std::wstring> namesOf(const std::wstring& path) {
    std::vector<std::wstring> names;
    std::size_t start = 0;
    // `<=` lets the end of the path yield a name too: "ini\" gives "ini" and "", and an empty path
    // gives one empty name, so walk can take names.back() without a test.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end])) ++end;
        names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Whether a relative path stays below the folder it starts from, taken as written.
bool staysBelow(const std::vector<std::wstring>& names) {
    // Tested after each name, since a later name cannot make up for leaving: "a/../b" runs 1, 0, 1
    // and stays, "a/../../b" runs 1, 0, -1 and does not.
    long depth = 0;
    for (const std::wstring& name : names) {
        if (name == L"..") --depth;
        else if (!name.empty() && name != L".") ++depth;
        if (depth < 0) return false;
    }
    return true;
}

std::string systemWords(DWORD error) { return std::system_category().message(static_cast<int>(error)); }

std::wstring joined(const std::wstring& folder, const std::wstring& name) {
    return folder + (!folder.empty() && folder.back() == L'\\' ? L"" : L"\\") + name;
}

// One info class set on an open file: a rename or a second name relative to a folder's handle.
bool setName(HANDLE file, const Beneath& to, bool replace, FILE_INFORMATION_CLASS what) {
    // The buffer is filled as a rename whichever class is asked for, so the link's structure has
    // to match.
    static_assert(sizeof(FILE_RENAME_INFORMATION) == sizeof(FILE_LINK_INFORMATION), "one layout for both");
    const std::wstring& name = to.name();
    std::vector<char> buffer(sizeof(FILE_RENAME_INFORMATION) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    // With a root folder given, the name is resolved from its handle, not from a path that may
    // lead elsewhere by now.
    info->RootDirectory = to.folder();
    info->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, name.data(), info->FileNameLength);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = NtSetInformationFile(file, &io, info, static_cast<ULONG>(buffer.size()), what);
    if (NT_SUCCESS(status)) return true;
    errorOf(status);
    return false;
}

}  // namespace

bool fileNumberOfHandle(HANDLE h, std::uint64_t& number) {
    FILE_INTERNAL_INFORMATION info{};
    IO_STATUS_BLOCK io{};
    if (!NT_SUCCESS(NtQueryInformationFile(h, &io, &info, sizeof info, FileInternalInformation))) return false;
    number = static_cast<std::uint64_t>(info.IndexNumber.QuadPart);
    return true;
}

// Starts afresh on each call, so one Beneath may be walked again. On success chain_ holds at least
// one folder, which folder() relies on; a failed walk may leave it empty or partly filled.
bool Beneath::walk(const std::string& hostPath, Reach reach, IoFailure& why) {
    chain_.clear();
    hostPath_ = hostPath;
    const std::wstring path = wide(hostPath);
    std::vector<std::wstring> names = namesOf(path);
    const bool absolute = (!path.empty() && isSeparator(path[0])) || (path.size() > 1 && path[1] == L':');
    named_ = absolute || !staysBelow(names);
    // Only a relative path that climbs out is refused for a use; an absolute one is taken as the
    // caller's own choice.
    if (named_ && !absolute && reach == Reach::Use)
        return why = {Fault::NotWritable, "it leaves the add-on's folder ('..')"}, false;
    if (named_) {
        // A path the caller named outside the add-on (a tool file, a program): its own folder by
        // that name, then the name beneath it.
        DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
        std::wstring full(n, L'\0');
        // The first call gives the size with the terminating zero, this one the length without it,
        // so `n >= full.size()` means the path no longer fitted.
        n = n ? GetFullPathNameW(path.c_str(), n, full.data(), nullptr) : 0;
        if (n == 0 || n >= full.size()) return why = {Fault::NotFound, systemWords(GetLastError())}, false;
        full.resize(n);
        const auto cut = full.find_last_of(L"\\/");
        if (cut == std::wstring::npos || cut + 1 == full.size()) return why = {Fault::NotRegular, ""}, false;
        // The separator stays on: for "C:\tool.txt" the folder is "C:\", while "C:" would mean the
        // drive's current folder.
        Handle top = openFolderByPath(full.substr(0, cut + 1));
        if (!top) return why = {Fault::NotFound, systemWords(GetLastError())}, false;
        chain_.push_back(std::move(top));
        name_ = full.substr(cut + 1);
        return true;
    }
    Handle top = openFolderByPath(L".");
    if (!top) return why = {Fault::NotFound, systemWords(GetLastError())}, false;
    chain_.push_back(std::move(top));
    name_ = names.back();
    names.pop_back();
    for (const std::wstring& name : names) {
        if (name.empty() || name == L".") continue;
        // Going up drops the last handle, back to the folder the walk came through, even where
        // that step followed a link. staysBelow has shown that the front is never dropped: each
        // ".." has an entered folder before it.
        if (name == L"..") chain_.pop_back();
        else if (!enter(name, reach, why)) return false;
    }
    // A path that names a folder ("." or "ini\\..") leaves the name empty: the folder itself.
    if (name_ == L"..") chain_.pop_back();
    if (name_.empty() || name_ == L"." || name_ == L"..") return name_.clear(), true;
    if (const std::string fault = windowsNameFault(utf8(name_)); !fault.empty())
        return why = {Fault::NotFound, "'" + utf8(name_) + "' " + fault}, false;
    return true;
}

bool Beneath::enter(const std::wstring& name, Reach reach, IoFailure& why) {
    if (const std::string fault = windowsNameFault(utf8(name)); !fault.empty())
        return why = {Fault::NotFound, "the folder '" + utf8(name) + "' " + fault}, false;
    if (injectedLookupFailure()) {
        lookupFailed(hostPath_, kInjectedFailure);
        return why = {Fault::NotReadable, kInjectedFailure}, false;
    }
    Handle h;
    // The open follows a link, as FILE_OPEN_REPARSE_POINT is not asked for, so where the folder
    // really is can be judged only afterwards, from its handle.
    const NTSTATUS status = openRelative(folder(), name, kFolderAccess, kFolderShare, FILE_OPEN, FILE_DIRECTORY_FILE, h);
    if (!NT_SUCCESS(status)) {
        const DWORD error = errorOf(status);
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return why = {Fault::NotFound, ""}, false;
        if (error == ERROR_DIRECTORY) return why = {Fault::NotFound, "'" + utf8(name) + "' is not a folder"}, false;
        // kFolderShare withholds delete sharing, so a program that already has the folder open
        // with the right to delete or rename it makes the open fail here.
        if (error == ERROR_SHARING_VIOLATION) return why = {Fault::Locked, "another program holds the folder '" + utf8(name) + "'"}, false;
        return why = {Fault::NotReadable, systemWords(error)}, false;
    }
    if (reach != Reach::Look) {
        // Under Wine the kernel tells from the descriptor; elsewhere the system's own name does.
        bool known = false;
        const bool below = unixBelow(h.get(), chain_.front().get(), known);
        if (!known && !leadsInside(h.get(), why)) return false;
        // The descriptor says outside. If the final name says so too, leadsInside has already
        // written where it leads; if the name still says inside, the two disagree and the folder
        // counts as swapped.
        if (known && !below) {
            if (!leadsInside(h.get(), why)) return false;
            return why = {Fault::NotWritable, "the folder '" + utf8(name) + "' was swapped for one outside the add-on's folder as it was opened"}, false;
        }
    }
    chain_.push_back(std::move(h));
    return true;
}

NTSTATUS Beneath::open(ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options, Handle& out,
                       ULONG attributes) const {
    if (name_.empty()) {
        // The folder itself, as held: a look at it, never a change.
        HANDLE h = nullptr;
        // A duplicate lets the caller close its handle without ending the chain's hold. The
        // access, share and options asked for are not applied here.
        if (!DuplicateHandle(GetCurrentProcess(), folder(), GetCurrentProcess(), &h, 0, FALSE, DUPLICATE_SAME_ACCESS))
            return kNameNotFound;
        out.reset(h);
        return 0;
    }
    return openRelative(folder(), name_, access, share, disposition, options, out, attributes);
}

NTSTATUS Beneath::attributes(ULONG& attributes) const {
    if (name_.empty()) {
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(folder(), &info)) return kNameNotFound;
        attributes = info.dwFileAttributes;
        return 0;
    }
    // The name's entry as its folder's handle lists it: a link's own attributes, a dangling one
    // included. (Wine 8's NtQueryAttributesFile misreads a name relative to a handle once the
    // process has changed its current folder.) The handle is this walk's own: the name is the
    // only listing ever asked of it.
    UNICODE_STRING mask{};
    mask.Buffer = const_cast<PWSTR>(name_.c_str());
    mask.Length = mask.MaximumLength = static_cast<USHORT>(name_.size() * sizeof(wchar_t));
    std::vector<char> buffer(sizeof(FILE_DIRECTORY_INFORMATION) + 2 * MAX_PATH * sizeof(wchar_t));
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = NtQueryDirectoryFile(folder(), nullptr, nullptr, nullptr, &io, buffer.data(),
                                                 static_cast<ULONG>(buffer.size()), FileDirectoryInformation, TRUE, &mask, TRUE);
    if (!NT_SUCCESS(status)) return status == kNoSuchFile || status == kNoMoreFiles ? kNameNotFound : status;
    const auto* entry = reinterpret_cast<const FILE_DIRECTORY_INFORMATION*>(buffer.data());
    // The entry's name has no terminating zero and its length is in bytes: 16 bytes make 8
    // characters.
    const std::wstring found(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
    // A mask matches more than its own name where the name holds Windows's wildcards.
    if (!sameLeads(utf8(found), utf8(name_))) return kNameNotFound;
    attributes = entry->FileAttributes;
    return status;
}

bool Beneath::leadsInside(HANDLE h, IoFailure& why) const {
    if (named_) return true;
    // Under Wine, the file at this very name of a folder proven inside (no link) is inside.
    bool known = false;
    // folder() itself is no entry under name_, so it goes on to the comparison of names. An answer
    // of no, or none, falls through to it as well.
    if (h != folder() && unixIsNamed(folder(), name_, h, known) && known) return true;
    const std::string leads = utf8(finalNameOf(h)), top = utf8(finalNameOf(chain_.front().get()));
    if (top.empty()) return why = {Fault::NotReadable, "the folder's own name cannot be told"}, false;
    if (leads.empty()) return why = {Fault::NotReadable, "where it leads cannot be told"}, false;
    if (sameLeads(leads, top) || changer::leadsInside(leads, top)) return true;
    return why = {Fault::NotWritable, leadsOutside(leads)}, false;
}

bool Beneath::isThisName(HANDLE h) const {
    const std::wstring folder = finalNameOf(this->folder()), file = finalNameOf(h);
    return !folder.empty() && sameLeads(utf8(file), utf8(joined(folder, name_)));
}

bool Beneath::inPlace(IoFailure& why) const {
    for (const Handle& held : chain_) {
        const std::wstring recorded = finalNameOf(held.get());
        // Unequal from the start, so a folder whose recorded name or number cannot be had is
        // refused: 0 is then compared with 1.
        std::uint64_t ours = 0, there = 1;
        if (!recorded.empty() && fileNumberOfHandle(held.get(), ours)) {
            // Opened by name on purpose: the number of whatever stands there now is compared with
            // that of the folder held.
            const HANDLE h = CreateFileW(recorded.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                // A number that cannot be read must not pass as a match, hence a value that surely
                // differs.
                if (!fileNumberOfHandle(h, there)) there = ours + 1;
                CloseHandle(h);
            }
        }
        if (ours != there)
            return why = {Fault::NotWritable, "the folder " + utf8(recorded) + " was moved or swapped while it was in use"}, false;
    }
    return true;
}

bool renameInto(HANDLE file, const Beneath& from, const Beneath& to, bool replace) {
    if (wineOnLinux()) return unixRename(file, from.folder(), from.name(), to.folder(), to.name(), replace) == ERROR_SUCCESS;
    return setName(file, to, replace, FileRenameInformation);
}

bool linkInto(HANDLE file, const Beneath& to) {
    if (wineOnLinux()) return unixLink(file, to.folder(), to.name()) == ERROR_SUCCESS;
    return setName(file, to, false, FileLinkInformation);
}

bool removeOpen(const Beneath& at, HANDLE file) {
    if (wineOnLinux()) return unixRemove(at.folder(), at.name(), file) == ERROR_SUCCESS;
    FILE_DISPOSITION_INFORMATION dispose{TRUE};
    IO_STATUS_BLOCK io{};
    // Marks the file for deletion; the name goes once the last handle to the file is closed, so
    // `file` must be closed before the name is free.
    const NTSTATUS status = NtSetInformationFile(file, &io, &dispose, sizeof dispose, FileDispositionInformation);
    if (NT_SUCCESS(status)) return true;
    errorOf(status);
    return false;
}

}  // namespace changer::detail

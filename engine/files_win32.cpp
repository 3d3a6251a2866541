/*
 * Implements the file operations on Windows, widening narrow code-page paths for the system calls.
 * A replacement moves through stages tracked by handle_ and exists_: open creates a temporary
 * file, write fills it, finish flushes and closes it, and commit moves it over the target. They
 * must run in that order, and discard undoes any stage before the move. Both open and commit ask
 * checkReplaceable first. Around this sit reading of sources, a search for old temporary files, a
 * scratch folder and a lock on the current folder.
 */
#include "files.h"
#include "files_common.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>

namespace changer {

namespace {

std::wstring wide(const std::string& path) {
    // The length counts the terminator: "abc" gives 4, so the string gets 3 characters and the
    // second call writes its zero over the string's own. A failed conversion gives 0 and an empty
    // result.
    const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::wstring result(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, result.data(), n);
    return result;
}

// `text` in the code page, as the narrow paths here are; false if a character has no place there.
bool inCodePage(const std::wstring& text, std::string& narrow) {
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, &lossy);
    if (size <= 0 || lossy) return false;
    narrow.assign(size - 1, '\0');
    return WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow.data(), size, nullptr, &lossy) > 0 && !lossy;
}

// The system allocates the buffer, hence the cast of the pointer's address and the LocalFree. A
// code without a message becomes "error 1234", and the closing ".\r\n" is cut so the text can
// stand inside a longer line.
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

// Codes with one clear meaning are mapped here; for the others the caller's `otherwise` says what
// was being attempted.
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

// Both retry loops use this to choose between waiting and giving up. Access denied counts as a
// hold too, so they report it as Locked and not as the NotWritable that faultOf gives.
bool holdByOther(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

}  // namespace

FileSource::~FileSource() {
    if (handle_) CloseHandle(handle_);
}

std::unique_ptr<FileSource> FileSource::open(const std::string& hostPath, IoFailure& why) {
    // A folder is caught first because CreateFileW refuses one with access denied, which would
    // read as a permission problem. A path with no attributes goes on, so that the open supplies
    // the error.
    const DWORD attributes = GetFileAttributesW(wide(hostPath).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        why = {Fault::NotRegular, ""};
        return nullptr;
    }
    // Sharing everything lets other programs write, rename or delete the file while it is being
    // read.
    const HANDLE h = CreateFileW(wide(hostPath).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        why = systemFailure(error, Fault::NotReadable);
        // faultOf turns access denied into NotWritable, the wrong word for a failed read.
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

std::ptrdiff_t FileSource::read(char* buffer, std::size_t size) {
    DWORD got = 0;
    // ReadFile counts in 32 bits, so one call asks for at most 1 GiB. The result may be smaller
    // than `size`; 0 means the end of the file.
    const DWORD ask = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    if (!ReadFile(handle_, buffer, ask, &got, nullptr)) {
        error_ = systemText(GetLastError());
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

bool regularFileExists(const std::string& hostPath, IoFailure& why) {
    const DWORD attributes = GetFileAttributesW(wide(hostPath).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // A missing file carries no text; a missing folder is also NotFound, through faultOf, but
        // keeps the system's message.
        why = error == ERROR_FILE_NOT_FOUND ? IoFailure{Fault::NotFound, ""} : systemFailure(error, Fault::NotReadable);
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        why = {Fault::NotRegular, ""};
        return false;
    }
    return true;
}

// Compares volume serial number and file index, so two spellings or two hard links of one file
// match. If either path cannot be opened the answer is false.
bool sameFile(const std::string& a, const std::string& b) {
    const auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
        // Access 0 asks only for the file's metadata, so the open works even when another program
        // holds the file without sharing it.
        const HANDLE h = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const bool ok = GetFileInformationByHandle(h, &info) != 0;
        CloseHandle(h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION first, second;
    return identity(a, first) && identity(b, second) && first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

bool checkReplaceable(const std::string& hostTarget, IoFailure& why) {
    const DWORD attributes = GetFileAttributesW(wide(hostTarget).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // Only a missing file passes. A missing folder gives ERROR_PATH_NOT_FOUND and is refused
        // as NotFound.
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
    const auto deadline = std::chrono::steady_clock::now() + detail::lockRetryBudget();
    // The pauses run 5, 10, 20, 40, 80, 160, then 200 ms each. With a budget of 2000 ms that makes
    // 14 pauses, about 1915 ms, as one more would pass the deadline.
    auto pause = std::chrono::milliseconds(5);
    for (;;) {
        // Opening for DELETE removes nothing; it succeeds only if the current holders share
        // deletion. The probe is closed at once and reserves nothing, so commit has to ask again.
        const HANDLE probe = CreateFileW(wide(hostTarget).c_str(), DELETE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            CloseHandle(probe);
            return true;
        }
        const DWORD error = GetLastError();
        // Errors other than a hold fail at once. A pause that would overrun the deadline is not
        // begun, so a budget of zero means a single try.
        if (!holdByOther(error) || std::chrono::steady_clock::now() + pause > deadline) {
            why = systemFailure(error, Fault::NotWritable);
            if (holdByOther(error)) why.fault = Fault::Locked;
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(200));
    }
}

ReplacementFile::~ReplacementFile() { discard(); }

// Can be called at any stage and more than once. The handle goes first, since the temporary file
// is opened without sharing and could not be deleted while open. After a commit exists_ is false,
// so the destructor leaves the new target alone.
void ReplacementFile::discard() {
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
    if (exists_) DeleteFileW(wide(temp_).c_str());
    exists_ = false;
}

bool ReplacementFile::open(const std::string& hostTarget, IoFailure& why, const std::string& elsewhere,
                           const std::string& /*copyOf: new files take the folder's permissions here*/) {
    // An object can be used again: an unfinished earlier replacement is dropped here.
    discard();
    if (!checkReplaceable(hostTarget, why)) return false;
    target_ = hostTarget;

    // Shared by all objects in the process; together with the process id it keeps their temporary
    // names apart.
    static std::atomic<unsigned> serial{0};
    const auto slash = target_.find_last_of("\\/");
    // The folder keeps its separator: "C:\app\set.ini" splits into "C:\app\" and "set.ini", while
    // a bare "set.ini" leaves the folder empty, meaning the current one.
    const std::string folder = !elsewhere.empty() ? elsewhere + "\\"
                               : slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // leftoverReplacements looks for the same "~" prefix; change both together.
    temp_ = folder + detail::temporaryName("~", name, GetCurrentProcessId(), serial++);

    if (detail::injectedFailure()) {
        why = {Fault::WriteError, detail::kInjectedFailure};
        return false;
    }
    // CREATE_NEW fails on a name already taken instead of overwriting it, and the share mode of 0
    // keeps other programs out until finish closes the file.
    const HANDLE h = CreateFileW(wide(temp_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = systemFailure(GetLastError(), Fault::NotWritable);
        return false;
    }
    handle_ = h;
    // Set only once the file has been created, so discard cannot delete a file that this object
    // did not make.
    exists_ = true;
    failure_ = {};
    return true;
}

bool ReplacementFile::write(const char* data, std::size_t size) {
    if (!handle_) return false;
    while (size > 0) {
        // Counted once for each system call, not once for each write, so a block over 1 GiB takes
        // several counts.
        if (detail::injectedFailure()) {
            failure_ = {Fault::WriteError, detail::kInjectedFailure};
            return false;
        }
        const DWORD ask = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        // A full disk can report success with fewer bytes written than asked.
        if (!WriteFile(handle_, data, ask, &written, nullptr)) {
            failure_ = systemFailure(GetLastError(), Fault::WriteError);
            return false;
        }
        // Without this a call that succeeds but writes nothing would loop for ever. After a
        // partial write the loop simply asks for the rest.
        if (written == 0) {
            failure_ = systemFailure(ERROR_DISK_FULL, Fault::WriteError);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool ReplacementFile::finish(IoFailure& why) {
    // Any failure leaves the target as it was and the temporary file gone.
    const auto fail = [&](IoFailure failure) {
        why = std::move(failure);
        discard();
        return false;
    };
    const IoFailure injected{Fault::WriteError, detail::kInjectedFailure};
    // Reached when nothing is open, including on a second call after a success, which would then
    // delete the finished temporary file. Call finish once.
    if (!handle_) return fail(failure_);
    if (detail::injectedFailure()) return fail(injected);
    // The contents must be on disk before commit gives them the target's name. The two injected
    // checks let a test fail the flush and the close separately.
    if (!FlushFileBuffers(handle_)) return fail(systemFailure(GetLastError(), Fault::WriteError));
    if (detail::injectedFailure()) return fail(injected);
    // handle_ is cleared before the close, so that discard does not close the same handle again if
    // the close fails.
    const HANDLE h = std::exchange(handle_, nullptr);
    if (!CloseHandle(h)) return fail(systemFailure(GetLastError(), Fault::WriteError));
    return true;
}

bool ReplacementFile::commit(IoFailure& why) {
    const auto fail = [&](IoFailure failure) {
        why = std::move(failure);
        discard();
        return false;
    };
    // A file that exists with no open handle is what finish leaves behind; any other state is
    // refused.
    if (!exists_ || handle_) return fail({Fault::WriteError, "not finished"});
    // The target may have changed since the install checked it.
    if (!checkReplaceable(target_, why)) return fail(why);
    if (detail::injectedFailure()) return fail({Fault::WriteError, detail::kInjectedFailure});
    // Another program (an editor, a virus scanner, an indexer) may hold the target for a
    // moment: retry with growing pauses before reporting it.
    const auto deadline = std::chrono::steady_clock::now() + detail::lockRetryBudget();
    // This deadline is a fresh one: the check above may already have used a budget of its own, so
    // a commit can wait for about two.
    auto pause = std::chrono::milliseconds(5);
    for (;;) {
        // Copying is not allowed by these flags, so temporary file and target must be on one
        // volume. Write-through holds the return until the move is on disk.
        if (MoveFileExW(wide(temp_).c_str(), wide(target_).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            // The temporary name is gone now; discard must not try to delete it.
            exists_ = false;
            return true;
        }
        const DWORD error = GetLastError();
        if (!holdByOther(error) || std::chrono::steady_clock::now() + pause > deadline) {
            IoFailure failure = systemFailure(error, Fault::NotWritable);
            if (holdByOther(error)) failure.fault = Fault::Locked;
            return fail(failure);
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(200));
    }
}

// Looks at the path's own attributes, so a link whose target is missing still counts. Junctions
// and other reparse points count as well.
bool isLink(const std::string& hostPath) {
    const DWORD attributes = GetFileAttributesW(wide(hostPath).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// ReplacementFile::open keeps the path as given and resolves no link, so the answer is the same
// for any path.
bool replacesThroughLink(const std::string&) { return false; }

std::vector<std::string> leftoverReplacements(const std::string& hostTarget, std::chrono::seconds age) {
    std::vector<std::string> found;
    const auto slash = hostTarget.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? "" : hostTarget.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? hostTarget : hostTarget.substr(slash + 1);
    WIN32_FIND_DATAW entry;
    // The pattern only narrows the search; isTemporaryName makes the decision on each name below.
    const HANDLE search = FindFirstFileW(wide(folder + "~" + name + ".changer-*.tmp").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // Joins the two 32-bit halves so that times can be compared and subtracted as one number.
    const auto ticks = [](const FILETIME& t) { return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
    // An age of 60 seconds takes 600,000,000 units off the present time; files written after the
    // result are too young to list.
    const std::uint64_t cutoff = ticks(now) - static_cast<std::uint64_t>(age.count()) * 10'000'000u;  // 100 ns units
    do {
        // Room for three bytes per UTF-16 unit, in case the code page is a multibyte one.
        char narrow[MAX_PATH * 3];
        // In a do-while loop `continue` goes to the condition, so the search still moves on to the
        // next entry.
        if (!WideCharToMultiByte(CP_ACP, 0, entry.cFileName, -1, narrow, sizeof narrow, nullptr, nullptr)) continue;
        if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
            !detail::isTemporaryName("~", name, narrow) || ticks(entry.ftLastWriteTime) > cutoff)
            continue;
        // The folder keeps the caller's spelling, so the path can go straight to removeFile.
        found.push_back(folder + narrow);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return found;
}

// A file that is already gone counts as a failure, reported as NotFound.
bool removeFile(const std::string& hostPath, IoFailure& why) {
    if (DeleteFileW(wide(hostPath).c_str())) return true;
    why = systemFailure(GetLastError(), Fault::NotWritable);
    return false;
}

// path_ stays empty unless a folder was made and its name fits the code page; the destructor takes
// empty as nothing to remove.
TempFolder::TempFolder() {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    // A result above MAX_PATH is the size needed, not a path. On success the path ends in a
    // backslash, so the name can follow directly.
    if (n == 0 || n > MAX_PATH) return;
    static std::atomic<unsigned> serial{0};
    // A folder left by an earlier process with the same id can hold the name: the next serial is
    // tried, up to 100 times. Any other error ends the attempt.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring path = std::wstring(base) + L"changer-dry-run-" + std::to_wstring(GetCurrentProcessId()) +
                                  L"-" + std::to_wstring(serial++);
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            // Paths here travel in the code page; a user name outside it (a Polish name on a
            // Western system) takes the folder's short name, which is plain ASCII.
            std::string narrow;
            wchar_t shortPath[MAX_PATH + 1];
            // Here too a result above MAX_PATH is a needed size, with no usable name in the
            // buffer.
            const DWORD shortLength = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH + 1);
            if (inCodePage(path, narrow) ||
                (shortLength > 0 && shortLength <= MAX_PATH && inCodePage(shortPath, narrow)))
                path_ = narrow;
            else
                RemoveDirectoryW(path.c_str());
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) return;
    }
}

// Clears one level only: DeleteFileW does not remove subfolders, and a folder that still holds
// something stays.
TempFolder::~TempFolder() {
    if (path_.empty()) return;
    WIN32_FIND_DATAW found;
    const std::wstring folder = wide(path_);
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") DeleteFileW((folder + L"\\" + name).c_str());
        } while (FindNextFileW(search, &found));
        // The search has to be closed before the folder is removed, since its handle keeps the
        // folder in use.
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

// A mutex belongs to the thread that waited for it, so the lock must be destroyed on the thread
// that acquired it.
FolderLock::~FolderLock() {
    if (!mutex_) return;
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
}

bool FolderLock::acquire(std::chrono::milliseconds wait, IoFailure& why) {
    // A mutex named after the folder's full path, as Windows matches paths: it needs no file
    // and goes when its last holder ends, however that ends.
    wchar_t full[32768];
    // The lock covers the folder that is current at this call; changing folder later does not move
    // it.
    const DWORD n = GetFullPathNameW(L".", 32768, full, nullptr);
    if (n == 0 || n >= 32768) {
        why = systemFailure(GetLastError(), Fault::NotReadable);
        return false;
    }
    // Upper case makes "C:\App" and "c:\app" give the same hash and so the same mutex.
    CharUpperBuffW(full, n);
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a: mutex names may not hold "\"
    for (DWORD i = 0; i < n; ++i) hash = (hash ^ full[i]) * 1099511628211ull;
    const std::wstring name = L"Local\\changer-install-" + std::to_wstring(hash);
    // Opens the mutex if another process has already made it. FALSE leaves it unowned, so the
    // first process and later ones alike gain it by the wait below.
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex) {
        why = systemFailure(GetLastError(), Fault::NotReadable);
        return false;
    }
    const DWORD waited = WaitForSingleObject(mutex, static_cast<DWORD>(wait.count()));
    // An abandoned mutex's holder died; every file it touched is whole, old or new.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        // Stored only once owned, so the destructor does not release a mutex that this object
        // failed to get.
        mutex_ = mutex;
        return true;
    }
    CloseHandle(mutex);
    why = waited == WAIT_TIMEOUT ? IoFailure{Fault::Busy, ""} : systemFailure(GetLastError(), Fault::NotReadable);
    return false;
}

}  // namespace changer

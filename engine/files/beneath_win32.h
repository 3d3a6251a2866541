// Every file of the add-on's folder reached from its folder's handle (Win32): each folder on the
// way to a name opened relative to the one above it and held without sharing its deletion, so
// that none can be renamed or swapped while it is held; a folder that leads out of the add-on's
// refused; renames, links and removals made relative to the handle of the folder they change.
// The file layer's Win32 half only.
#pragma once

#include "files.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winternl.h>

#include <string>
#include <utility>
#include <vector>

namespace changer::detail {

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { reset(); }
    Handle(Handle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) reset(std::exchange(o.h_, nullptr));
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    void reset(HANDLE h = nullptr);
    HANDLE release() { return std::exchange(h_, nullptr); }

private:
    HANDLE h_ = nullptr;
};

// How far a name may lead: a look at what is there (its kind, its identity) follows links
// wherever they go, for the guard asks where they lead and names it; a use (bytes written, a file
// made, moved or removed) stays inside the folder, and so does a read, but for a file its caller
// names outside the folder (a tool file, a program: an absolute path, or one up through '..').
enum class Reach { Look, Read, Use };

// The folder that holds a name, and every folder above it up to the one the walk began from
// (the current folder, the add-on's), each held.
class Beneath {
public:
    // False, saying why: a folder on the way missing (Fault::NotFound) or not a folder, a name
    // Windows reads as another file, or (Reach::Use) a folder that leads out.
    bool walk(const std::string& hostPath, Reach reach, IoFailure& why);
    HANDLE folder() const { return chain_.back().get(); }
    const std::wstring& name() const { return name_; }
    const std::string& hostPath() const { return hostPath_; }

    // NtCreateFile of name() relative to folder(), synchronous; the NTSTATUS.
    NTSTATUS open(ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options, Handle& out,
                  ULONG attributes = FILE_ATTRIBUTE_NORMAL) const;
    // The attributes of what is at name(), a link's own (GetFileAttributesW's answer); once
    // per walk.
    NTSTATUS attributes(ULONG& attributes) const;
    // Whether the file open as `h` is inside the folder the walk began from; else false with
    // the words naming where it leads.
    bool leadsInside(HANDLE h, IoFailure& why) const;
    // Whether `h`, as the system names it, is name() in folder(): not a link followed, nor a
    // file Wine would reach by another name.
    bool isThisName(HANDLE h) const;
    // Whether every folder held is still the one its recorded name leads to: Wine renames,
    // links and removes by those names, whatever the handles hold.
    bool inPlace(IoFailure& why) const;

private:
    bool enter(const std::wstring& name, Reach reach, IoFailure& why);

    std::vector<Handle> chain_;
    std::wstring name_;
    std::string hostPath_;
    bool named_ = false;  // a path the caller named outside the folder, reached by that name
};

// The Win32 error of an NTSTATUS, as GetLastError would say it (also set as the last error).
DWORD errorOf(NTSTATUS status);
// The changes, each relative to the handle of the folder it changes. Windows makes them from the
// handles; Wine makes them by the names it recorded for the handles, so under Wine on Linux the
// kernel makes them from the folders' descriptors instead (wineunix_win32.h).
// Gives the file open as `file` (with DELETE access), `from`'s name, the name `to`: replacing
// what is there (`replace`), or failing with ERROR_ALREADY_EXISTS where something is.
bool renameInto(HANDLE file, const Beneath& from, const Beneath& to, bool replace);
// A second name `to` for the file open as `file`.
bool linkInto(HANDLE file, const Beneath& to);
// Deletes the file open as `file` (with DELETE access) at `at`'s name.
bool removeOpen(const Beneath& at, HANDLE file);
// The file's number on its volume, without the volume's serial.
bool fileNumberOfHandle(HANDLE h, std::uint64_t& number);

}  // namespace changer::detail

// The Unix side of a Windows program under Wine on Linux, asked by the kernel's own calls where
// Wine has none: whether the program runs there, the Unix mode a new file takes from the one it
// replaces, and whether a folder's handle is below another's. The file layer's Win32 half only.
#pragma once

#include "files.h"

#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace changer::detail {

bool wineOnLinux();
// Gives the new file `to` (made by this process, its identity `made`) the Unix mode of `from`;
// where the file system keeps no modes, keeps what it has if that is no wider.
bool copyUnixMode(const std::string& from, const std::string& to, const FileIdentity& made, IoFailure& why);
// Whether the folder open as `folder` is the one open as `top` or below it, by the kernel's
// answer for the descriptors Wine holds for them: Wine records a handle's name as the path read
// just after the open, which a folder swapped meanwhile makes a lie. False with `known` false
// where it cannot be asked (off Wine on Linux).
bool unixBelow(HANDLE folder, HANDLE top, bool& known);
// Whether `name` in the folder open as `folder` is the very file open as `file`, not a link to
// it; false with `known` false off Wine on Linux.
bool unixIsNamed(HANDLE folder, const std::wstring& name, HANDLE file, bool& known);
// The changes Wine makes by the names it recorded (renames, links, removals), made by the kernel
// relative to the descriptors of the folders' handles instead, so that no folder swapped
// meanwhile redirects them; names spelled as the folder spells them. The Win32 error, also set
// as the last error (0 when done); only under Wine on Linux.
// Renames `fromName` in `fromFolder`, which must be the file open as `file`, to `toName` in
// `toFolder`: replacing what is there (`replace`), else only where nothing is.
DWORD unixRename(HANDLE file, HANDLE fromFolder, const std::wstring& fromName, HANDLE toFolder, const std::wstring& toName,
                 bool replace);
// A second name `toName` in `toFolder` for the file open as `file`.
DWORD unixLink(HANDLE file, HANDLE toFolder, const std::wstring& toName);
// Removes `name` from `folder` while it is the very file open as `file`, never a link to it.
DWORD unixRemove(HANDLE folder, const std::wstring& name, HANDLE file);

}  // namespace changer::detail

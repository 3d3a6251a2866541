// The Unix side of a Windows program under Wine on Linux: whether it runs there, and the Unix
// mode a new file takes from the one it replaces. The file layer's Win32 half only.
#pragma once

#include "files.h"

#include <string>

namespace changer::detail {

bool wineOnLinux();
// Gives the new file `to` (made by this process, its identity `made`) the Unix mode of `from`;
// where the file system keeps no modes, keeps what it has if that is no wider.
bool copyUnixMode(const std::string& from, const std::string& to, const FileIdentity& made, IoFailure& why);

}  // namespace changer::detail

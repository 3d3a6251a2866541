// The names a tool file gives against the names its add-on's folder holds, for `pack`: the zip
// carries the folder's spelling, so a name that finds its file only because case does not matter
// here, or that misses it by a separator, is said before anything is packed.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace changer {

struct FolderName {
    std::string found;  // as the folder spells it, "/" between names; empty when it is not there
    std::string similar;  // not there: a file that differs from it only by case or separators
    bool exact = false; // the folder spells it as the tool file does
};

// A table path with "/" between its names, empty and "." names dropped: "ini\\.\\x" is "ini/x".
std::string slashed(std::string_view tablePath);

// Looks `tablePath` up below the working folder, name by name.
FolderName lookUpName(std::string_view tablePath);

// How a name may be mistyped for another: case, and the separators blank, '-', '_' and '.'.
std::string looseName(std::string_view name);

// The files in `folders` ("" the working folder itself, which is read alone; any other with
// what lies below it) whose fileKey is not in `named`, "/" between names, sorted.
std::vector<std::string> unnamedFiles(const std::set<std::string>& folders, const std::set<std::string>& named);

}  // namespace changer

// Paths as the tools' tables write them ("ini\wing\on\on.txt", relative to the working
// directory) turned into paths of this host.
#pragma once

#include <string>
#include <string_view>

namespace changer {

// On Windows the path itself, as file names there are matched without regard to case.
// Elsewhere "\" becomes "/", and each name that does not exist with its exact case is looked
// up without regard to case; a name found nowhere is kept as written (for a file to create).
std::string hostPath(std::string_view tablePath);

// Why Windows would read one name of a path (between separators) as another file than the one
// it spells, on any system: a name of dots only (Windows may read it as '..'), one that ends in
// a dot or a blank (Windows drops them), a device name with any extension. Empty when it reads
// as spelled; "." and ".." are for the caller to judge.
std::string windowsNameFault(std::string_view name);

// The folder part of a host path with its separator, as a prefix for a name beside it; empty
// for a name alone.
std::string folderPart(const std::string& path);

}  // namespace changer

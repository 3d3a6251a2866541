// Reading back a zip that ZipWriter wrote, for `pack --check`: every entry unpacked into a
// folder as a player's unzip would, each checked against its checksum and size.
#pragma once

#include <string>
#include <vector>

namespace changer {

// Unpacks every entry of the zip at `zipFile` into `folder` (both host paths; the folders an
// entry names are made). An entry named out of the folder (absolute, "..", a drive, "\") is
// refused. Gives the entries' names in their order; false, with `error`, at the first fault.
bool unpackZip(const std::string& zipFile, const std::string& folder, std::vector<std::string>& names,
               std::string& error);

}  // namespace changer

// What changer takes from its host: its arguments and the folder it works in, the same way on
// every platform.
#pragma once

#include <string>
#include <vector>

namespace changer {

// The arguments after the program's name. On Windows they come from the wide command line as
// UTF-8, so that a folder's name survives whatever the system's code page; elsewhere as given.
std::vector<std::string> programArguments(int argc, char** argv);

// Makes `folder` (as programArguments gives it) the working folder; false, saying why, if not.
bool enterFolder(const std::string& folder, std::string& why);

// The working folder's name as UTF-8 text; empty, with `tooLong` set, when the name is longer
// than this system lets the program read, and empty alone when it cannot be had otherwise.
std::string currentFolderName(bool& tooLong);

}  // namespace changer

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

}  // namespace changer

// Where a name finally leads, through every link: how the file layer and the guard tell a file
// inside the add-on's folder from one outside it (POSIX, Win32 halves).
#pragma once

#include <cstdint>
#include <string>

namespace changer {

// Where the name `hostPath` finally leads: absolute, every link followed (a dangling one's
// destination too), every folder's own name. Empty when it cannot be told (a loop of links).
std::string whereItLeads(const std::string& hostPath);
// whereItLeads, and the number of the file at its end (fileNumberOf) where `numbered` comes back
// true: in one look where the system allows.
std::string whereItLeads(const std::string& hostPath, std::uint64_t& number, bool& numbered);
// Whether `leads` (from whereItLeads) is a file below the folder `root` (from whereItLeads).
bool leadsInside(const std::string& leads, const std::string& root);
// Whether two names lead to one place (on Windows, without regard to case).
bool sameLeads(const std::string& a, const std::string& b);
// The words for a name that leads to `leads`, outside the add-on's folder.
inline std::string leadsOutside(const std::string& leads) {
    return "a link leads it to " + leads + ", outside the add-on's folder";
}

}  // namespace changer

// What an install did not do, and why: the facts both front ends show, each in its own form.
#pragma once

#include <string>
#include <vector>

namespace changer {

enum class Fault {
    NotFound,      // the file is not there
    NotReadable,   // there, but it cannot be opened or read
    ReadOnly,      // the file to replace is marked read-only
    Locked,        // another program holds the file
    NotWritable,   // the file or its folder cannot be written for another reason
    WriteError,    // writing failed part way (disk full, quota, device error)
    SnippetEnded,  // a block would be filled from past the end of its snippet
    BadChoice,     // an option value the tool does not have
};

struct Problem {
    Fault fault;
    std::string file;       // as the tool's tables write it
    std::string detail;     // the system's reason, or the marker a snippet lacks
    std::vector<std::string> unchanged;  // files that keep their old bytes because of it
};

struct InstallReport {
    std::vector<Problem> problems;
    bool ok() const { return problems.empty(); }
};

// One line per problem, e.g.
// ini\wing\on\on.txt: not found; Zarn_KMRB_XRT.ini is unchanged
std::string describe(const Problem& problem);

}  // namespace changer

// Which settings files the last install or restore replaced: a small file the same transaction
// writes, so that it always agrees with the backups. A restore puts back these files and no
// others (a rims install leaves the secondary file and its older backup alone), and writes the
// files it replaced in turn, so that a second restore goes back to where the first began.
#pragma once

#include "ownfiles.h"
#include "report.h"

#include <string>
#include <vector>

namespace changer {

class FileTransaction;

enum class LastChange { Absent, Read, Refused };

// The settings files (table paths) a change wrote over.
struct LastChangeFiles {
    std::vector<std::string> replaced;  // their backups hold them as they were before it
    std::vector<std::string> made;      // there was no such file before it: no backup holds one
};

// The files the last change replaced or made, each one of `known`. Absent: no change here wrote
// one (a folder from before it was kept). Refused, with the file and line, when it is not a file
// this program writes or names a file no tool here replaces.
LastChange readLastChange(const std::vector<std::string>& known, LastChangeFiles& files, InstallReport& report);

// Whether the file can be written where it is: nothing there, or a plain file (never a link,
// which could lead out of the folder). False, reported, otherwise.
bool lastChangeWritable(std::vector<Problem>& problems);

// Makes `transaction` write `files` (the settings files whose backups it makes, and those it
// makes where there were none) as the last change.
bool writeLastChange(FileTransaction& transaction, const LastChangeFiles& files, InstallReport& report);

// Takes the file out of the files a committed change reports as new: it is the change's own
// bookkeeping, not a file the player chose.
void forgetLastChange(InstallReport& report);

}  // namespace changer

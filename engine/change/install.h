// The install of any tool, as one transaction: every file it writes is checked and prepared
// first, then all are moved into place (backups first), or none is and nothing in the folder
// changes. Paths are written as the tools' tables write them; every problem goes into the
// report, naming the file that way.
#pragma once

#include "ownfiles.h"
#include "report.h"
#include "tooltable.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace changer {

struct InstallOptions {
    // Prepare every file outside the add-on's folder and move nothing; the report lists the
    // prepared files.
    bool dryRun = false;
    // How long to wait for another install in the same folder to finish.
    std::chrono::milliseconds lockWait{5000};
    // Called once the folder is the install's alone, before any file is read, to fill in the
    // choices left at 0 from what the files hold; returns false, having reported why, to
    // refuse. Choices read from the files this way cannot change under the install.
    std::function<bool(std::vector<int>& choices, InstallReport& report)> fillChoices;
    // Every tool whose files share the folder (this one's are always included): none of their
    // files may be one of the install's targets through a link.
    std::vector<const Tool*> neighbours;
    // Leave freeing what the change replaced to the report (InstallReport::finishing), so that
    // a front end can say the outcome first.
    bool finishLater = false;
};

// `choices` holds one value per group; the values the install used come back in `chosen`.
InstallReport install(const Tool& tool, const int* choices, const InstallOptions& options = {},
                      std::vector<int>* chosen = nullptr);

// What every command that reads the folder does first: when an install was interrupted (its
// record is there), takes the folder lock and puts back every file it changed (transaction.h);
// a dry run only says it would. False, reported, when the folder stays unfinished.
bool finishUnfinished(const std::vector<const Tool*>& tools, InstallReport& report, bool dryRun = false,
                      std::chrono::milliseconds lockWait = std::chrono::milliseconds(5000));

// What an install of `tool` would refuse, before it writes anything, in the files it writes (its
// settings files, their backups, the originals a first install keeps): one that cannot be
// replaced (read-only, immutable or append-only, held by another program, not a regular file,
// in a folder that takes no new file), one that is, by identity, another file of the tables of
// `neighbours`, of their installs or of the engine's own, and every file the install or a
// restore reads or writes that a link leads out of the folder (guard.h). `changer check` asks
// this with the install's own words.
std::vector<Problem> targetProblems(const Tool& tool, const std::vector<const Tool*>& neighbours);

// Every file an install or a restore of these tools may replace, as the tables write them.
std::vector<std::string> installTargets(const std::vector<const Tool*>& tools);

// True when every value of `choices` names an option of its group; else reports each that does not.
bool checkChoices(const Tool& tool, const int* choices, InstallReport& report);

}  // namespace changer

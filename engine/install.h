// The install of any tool, as one transaction: every file it writes is checked and prepared
// first, then all are moved into place (backups first), or none is and nothing in the folder
// changes. Paths are written as the tools' tables write them; every problem goes into the
// report, naming the file that way.
#pragma once

#include "report.h"
#include "tooltable.h"

#include <chrono>
#include <functional>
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
    std::function<bool(std::vector<int>& felni, InstallReport& report)> fillChoices;
    // Every tool whose files share the folder (this one's are always included): none of their
    // files may be one of the install's targets through a link.
    std::vector<const Tool*> neighbours;
};

// `felni` holds one value per group; the values the install used come back in `chosen`.
InstallReport install(const Tool& tool, const int* felni, const InstallOptions& options = {},
                      std::vector<int>* chosen = nullptr);

// For tests: called with 0, 1, ... before each file is moved into place.
void setBeforeMoveHook(void (*hook)(std::size_t move));

// True when every value of `felni` names an option of its group; else reports each that does not.
bool checkChoices(const Tool& tool, const int* felni, InstallReport& report);

}  // namespace changer

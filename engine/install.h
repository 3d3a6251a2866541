// The install of any tool, as one transaction: every file it writes is checked and prepared
// first, then all are moved into place (backups first), or none is and nothing in the folder
// changes. Paths are written as the tools' tables write them; every problem goes into the
// report, naming the file that way.
#pragma once

#include "report.h"
#include "tooltable.h"

#include <chrono>

namespace changer {

struct InstallOptions {
    // Prepare every file outside the add-on's folder and move nothing; the report lists the
    // prepared files.
    bool dryRun = false;
    // How long to wait for another install in the same folder to finish.
    std::chrono::milliseconds lockWait{5000};
};

InstallReport install(const Tool& tool, const int* felni, const InstallOptions& options = {});

// For tests: called with 0, 1, ... before each file is moved into place.
void setBeforeMoveHook(void (*hook)(std::size_t move));

// True when every value of `felni` names an option of its group; else reports each that does not.
bool checkChoices(const Tool& tool, const int* felni, InstallReport& report);

}  // namespace changer

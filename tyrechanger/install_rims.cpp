#include "install.h"
#include "rims.h"

namespace changer {

InstallReport installRims(const int* felni) {
    InstallReport report;
    if (!checkChoices(kTyreChanger, felni, report)) return report;
    const bool backupMade = copyLines(kMainSettings, kMainBackup, report, {kMainSettings});
    spliceFromBackup(kMainSettings, kMainBackup, backupMade, choiceRows(kTyreChanger, felni), report);
    return report;
}

}  // namespace changer

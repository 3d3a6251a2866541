#include "install.h"
#include "parts.h"

namespace changer {

InstallReport installParts(const int* felni) {
    InstallReport report;
    if (!checkChoices(kPartsChanger, felni, report)) return report;
    const bool backupMade = copyLines(kMainSettings, kMainBackup, report, {kMainSettings});
    copyLines(kSecondarySettings, kSecondaryBackup, report);
    spliceFromBackup(kMainSettings, kMainBackup, backupMade, choiceRows(kPartsChanger, felni), report);
    // Runs whatever the splice did: the variant depends only on the choices.
    copyLines(partsVariant(felni[kLightsGroup], felni[kExtraLightsGroup]), kSecondarySettings, report);
    return report;
}

}  // namespace changer

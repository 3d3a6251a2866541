// partschanger: eight option groups, eight blocks of the main settings file, and the secondary
// settings file replaced by one of four variants.
#pragma once

#include "report.h"
#include "tooltable.h"

namespace changer {

extern const Tool kPartsChanger;

// Slots of felni, in group order.
enum PartsGroup : std::size_t {
    kFrontCarplateGroup, kLightsGroup, kExtraLightsGroup, kDashboardGroup,
    kBackCarplateGroup, kTopWingGroup, kMudflapGroup, kMirrorGroup,
};

// Backs up both settings files, splices the eight blocks and replaces the secondary settings
// file by the variant for the Lights and Extra Lights choices, as one transaction (install.h).
// `felni` holds eight values.
InstallReport installParts(const int* felni);

// The add-on's main settings file and its backup, which the rims tool splices too.
constexpr const char* kMainSettings = "Zarn_KMRB_XRT.ini";
constexpr const char* kMainBackup = "Zarn_KMRB_XRT-ini.bak";
constexpr const char* kSecondarySettings = "Zarn_KMRB_XRT_settings.ini";
// Not a typo of ours: the add-on's players know the backup by this name.
constexpr const char* kSecondaryBackup = "Zarn_KMRB_settings_XRT-ini.bak";

}  // namespace changer

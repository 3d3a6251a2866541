// tyrechanger: three rim groups, one block of the main settings file per surface.
#pragma once

#include "report.h"
#include "tooltable.h"

namespace changer {

extern const Tool kTyreChanger;

// Backs up the main settings file and splices the three rim blocks, as one transaction
// (install.h). `felni` holds three values.
InstallReport installRims(const int* felni);

}  // namespace changer

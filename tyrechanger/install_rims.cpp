/*
 * Binds the shared installer to the rim table, passing felni through.
 */
#include "install.h"
#include "rims.h"

namespace changer {

InstallReport installRims(const int* felni) { return install(kTyreChanger, felni); }

}  // namespace changer

/*
 * Hands the parts table and the caller's choices to install.
 */
#include "install.h"
#include "parts.h"

namespace changer {

InstallReport installParts(const int* felni) { return install(kPartsChanger, felni); }

}  // namespace changer

#include "addonfolder.h"

#include "files.h"
#include "hostpath.h"
#include "install.h"

#include <algorithm>

namespace changer {

namespace {

// Only a name that is surely absent counts as absent: a folder that cannot be searched is the
// install's to report, not a reason to send the player elsewhere.
bool present(const std::string& tablePath) {
    const std::string path = hostPath(tablePath);
    IoFailure why;
    return somethingAt(path) || regularFileExists(path, why) || why.fault != Fault::NotFound;
}

}  // namespace

bool addonHere(const Tool& tool) {
    const char* settings = tool.spliced.file;
    return present(settings) || present(tool.spliced.backup) || present(originalOf(settings));
}

bool addonHere(const std::vector<const Tool*>& tools) {
    return std::any_of(tools.begin(), tools.end(), [](const Tool* tool) { return addonHere(*tool); });
}

}  // namespace changer

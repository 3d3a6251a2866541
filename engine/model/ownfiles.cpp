/*
 * Derives the names under which original settings files are kept.
 */
#include "ownfiles.h"

namespace changer {

std::string originalOf(const std::string& file) {
    const auto dot = file.rfind('.');
    const auto separator = file.find_last_of("\\/");
    // A dot in a folder name is no extension: "a.b/car" gives "a.b/car.original".
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return file + ".original";
    return file.substr(0, dot) + "-" + file.substr(dot + 1) + ".original";
}

std::string earlierOriginalOf(const std::string& file, unsigned n) {
    const std::string original = originalOf(file);
    // The 9 is the length of ".original".
    return original.substr(0, original.size() - 9) + "." + std::to_string(n) + ".original";
}

}  // namespace changer

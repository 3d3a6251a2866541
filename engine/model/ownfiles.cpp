#include "ownfiles.h"

namespace changer {

std::string originalOf(const std::string& file) {
    const auto dot = file.rfind('.');
    const auto separator = file.find_last_of("\\/");
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return file + ".original";
    return file.substr(0, dot) + "-" + file.substr(dot + 1) + ".original";
}

}  // namespace changer

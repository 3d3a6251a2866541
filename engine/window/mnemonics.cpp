#include "mnemonics.h"

#include <set>

namespace changer {

namespace {

std::size_t codePointLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    return 2;
}

bool isAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The key a code point is pressed by; empty when it is none (space, punctuation).
std::string keyOf(const std::string& codePoint) {
    if (codePoint.size() == 1) {
        const char c = codePoint[0];
        if (!isAsciiAlnum(c)) return {};
        return std::string(1, c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return codePoint;
}

}  // namespace

std::vector<std::string> withMnemonics(const std::vector<std::string>& labels) {
    std::set<std::string> taken;
    std::vector<std::string> result;
    for (const std::string& label : labels) {
        std::string shown;
        bool marked = false;
        for (std::size_t i = 0; i < label.size();) {
            const std::size_t n = std::min(codePointLength(static_cast<unsigned char>(label[i])), label.size() - i);
            const std::string codePoint = label.substr(i, n);
            i += n;
            if (codePoint == "&") {
                shown += "&&";
                continue;
            }
            const std::string key = marked ? std::string() : keyOf(codePoint);
            if (!key.empty() && taken.insert(key).second) {
                shown += '&';
                marked = true;
            }
            shown += codePoint;
        }
        result.push_back(std::move(shown));
    }
    return result;
}

}  // namespace changer

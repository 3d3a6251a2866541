#include "mnemonics.h"

#include "letters.h"

#include <set>

namespace changer {

namespace {

// The key a character is pressed by: a letter of any script or a digit, without regard to case
// (Windows matches access keys so); none for spaces, punctuation, symbols, a mark that belongs
// to the letter before it, or a byte that is not UTF-8.
char32_t keyOf(char32_t c) {
    if (c >= '0' && c <= '9') return c;
    if (!isLetter(c) || isMark(c)) return 0;
    return lowercase(uppercase(c));
}

}  // namespace

std::vector<std::string> withMnemonics(const std::vector<std::string>& labels) {
    std::set<char32_t> taken;
    std::vector<std::string> result;
    for (const std::string& label : labels) {
        std::string shown;
        bool marked = false;
        for (const char32_t c : decodedUtf8(label)) {
            if (c == '&') {
                shown += "&&";
                continue;
            }
            const char32_t key = marked ? 0 : keyOf(c);
            if (key != 0 && taken.insert(key).second) {
                shown += '&';
                marked = true;
            }
            shown += utf8Of(std::u32string_view(&c, 1));
        }
        result.push_back(std::move(shown));
    }
    return result;
}

}  // namespace changer

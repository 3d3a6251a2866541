// The letters' tables natively: utf8proc's, linked statically as the release's changer is.
#include "letters.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace changer {

std::u32string characters(std::string_view text) {
    const std::u32string decoded = decodedUtf8(text);
    for (char32_t c : decoded)
        if (c >= kRawByte) return decoded;  // not UTF-8 throughout: nothing to compose
    utf8proc_uint8_t* composed = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                     &composed, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(composed, &std::free);
    if (length < 0) return decoded;
    return decodedUtf8(std::string_view(reinterpret_cast<const char*>(composed), static_cast<std::size_t>(length)));
}

bool isLetter(char32_t c) {
    if (c >= kRawByte) return false;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT: case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME:
        return true;
    default: return false;
    }
}

bool isMark(char32_t c) {
    if (c >= kRawByte) return false;
    const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    return category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_MC || category == UTF8PROC_CATEGORY_ME;
}

char32_t lowercase(char32_t c) {
    return c >= kRawByte ? c : static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

char32_t uppercase(char32_t c) {
    return c >= kRawByte ? c : static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
}

}  // namespace changer

// What both hosts share: UTF-8 in and out, and the folding over their case tables.
#include "letters.h"

namespace changer {

namespace {

// The code point at `at` and its length; 0 for a byte that does not start one in shortest form.
std::size_t decodeOne(std::string_view text, std::size_t at, char32_t& c) {
    const unsigned char first = static_cast<unsigned char>(text[at]);
    if (first < 0x80) return c = first, 1;
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
    if (length == 0 || first > 0xF4 || at + length > text.size()) return 0;
    c = first & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        c = c << 6 | (next & 0x3F);
    }
    const bool shortest = length == 2 || (length == 3 && c >= 0x800) || (length == 4 && c >= 0x10000);
    return shortest && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF) ? length : 0;
}

}  // namespace

std::u32string decodedUtf8(std::string_view text) {
    std::u32string result;
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const std::size_t length = decodeOne(text, at, c);
        result += length ? c : kRawByte + static_cast<unsigned char>(text[at]);
        at += length ? length : 1;
    }
    return result;
}

std::string utf8Of(std::u32string_view characters) {
    std::string text;
    for (char32_t c : characters) {
        if (c >= kRawByte) text += static_cast<char>(c - kRawByte);
        else if (c < 0x80) text += static_cast<char>(c);
        else if (c < 0x800) text += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        else if (c < 0x10000)
            text += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        else
            text += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                     static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    return text;
}

std::string foldedCase(std::string_view text) {
    std::u32string folded = characters(text);
    // Through the capital first: the long s and its capital S both fold to "s".
    for (char32_t& c : folded) c = lowercase(uppercase(c));
    return utf8Of(folded);
}

}  // namespace changer

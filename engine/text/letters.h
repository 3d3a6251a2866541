// Letters of any language, as keys and the names a player types are made of: which characters
// are letters, and their case. Natively from utf8proc (Debian's libutf8proc), on Windows from the
// system's own tables; no library that both builds can link serves both. The two agree on the
// letters of living languages; a few whose case only some tables map (the Turkish dotted I, the
// final sigma, the long s) may fold on one and not on the other.
#pragma once

#include <string>
#include <string_view>

namespace changer {

// What stands for a byte that is not UTF-8: kRawByte + its value, which no character is.
constexpr char32_t kRawByte = 0x110000;

// The characters of UTF-8 `text`, composed as NFC does ("u" and U+0308 are "ü"), so that text
// typed or saved either way reads alike; bytes that are not UTF-8 are kept, uncomposed.
std::u32string characters(std::string_view text);
// The same as they stand, uncomposed.
std::u32string decodedUtf8(std::string_view text);
std::string utf8Of(std::u32string_view characters);

// A letter of any script, or a mark that belongs to one (an accent, a Devanagari vowel sign).
bool isLetter(char32_t c);
// A mark that belongs to the letter before it (a combining accent, a vowel sign).
bool isMark(char32_t c);
char32_t lowercase(char32_t c);
char32_t uppercase(char32_t c);

// `text` (composed) with its case folded, to compare names without regard to case in any
// language: "GRÜN" and "grün" fold alike.
std::string foldedCase(std::string_view text);

}  // namespace changer

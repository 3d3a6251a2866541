// Letters of any language, natively from utf8proc and on Windows from the system's tables (this
// file runs under Wine too): both must agree on what every key and typed name is made of.
#include "letters.h"

#include <gtest/gtest.h>

namespace changer::letters_test {
namespace {

struct FoldCase {
    const char* name;
    const char* a;
    const char* b;
    bool same;
};

void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

const FoldCase kFoldCases[] = {
    {"GermanCapitals", "GRÜN", "grün", true},
    {"CyrillicCapitals", "СИНИЙ", "синий", true},
    {"GreekCapitals", "ΚΌΡΝΑ", "κόρνα", true},
    {"DecomposedAsComposed", "gru\xCC\x88n", "grün", true},
    {"DecomposedCapitalAsComposed", "GRU\xCC\x88N", "grün", true},
    {"IdeographsAsTheyAre", "红色", "红色", true},
    {"AnAccentMatters", "grün", "grun", false},
    // Simple case folding, a character for a character, on either host.
    {"SharpSIsNotTwoLetters", "straße", "strasse", false},
    {"BytesThatAreNoUtf8StayApart", "gr\xFCn", "grün", false},
};

class FoldedCase : public testing::TestWithParam<FoldCase> {};

TEST_P(FoldedCase, MatchesWithoutRegardToCaseInAnyLanguage) {
    const FoldCase& c = GetParam();
    EXPECT_EQ(foldedCase(c.a) == foldedCase(c.b), c.same) << foldedCase(c.a) << " / " << foldedCase(c.b);
}

INSTANTIATE_TEST_SUITE_P(Letters, FoldedCase, testing::ValuesIn(kFoldCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Letters, AreThoseOfEveryScriptWithTheirMarks) {
    for (char32_t c : std::u32string(U"aZüßжΩ红あאب\u0915\u093E\u0301"))
        EXPECT_TRUE(isLetter(c)) << static_cast<unsigned>(c);
    for (char32_t c : std::u32string(U" -'.×€\u2019\u00BD\u3000"))
        EXPECT_FALSE(isLetter(c)) << static_cast<unsigned>(c);
    EXPECT_FALSE(isLetter(kRawByte + 0xFC));
}

TEST(Letters, KeepBytesThatAreNoUtf8AsTheyAre) {
    for (const std::string& text : {std::string("gr\xFCn"), std::string("\xC3"), std::string("a\xED\xA0\x80z"), std::string("\xC0\xAF")})
        EXPECT_EQ(utf8Of(characters(text)), text);
    EXPECT_EQ(utf8Of(characters("gru\xCC\x88n \xF0\x9F\x9A\x9A")), "grün \xF0\x9F\x9A\x9A");
}

}  // namespace
}  // namespace changer::letters_test

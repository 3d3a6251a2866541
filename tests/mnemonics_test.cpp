// Access keys: every label reachable by its own key where one is left, and shown as written.
#include "mnemonics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace changer::mnemonics_test {
namespace {

struct Case {
    const char* name;
    std::vector<std::string> labels, expected;
};

// Labels take keys in order and an earlier one never gives its key up: "Off" takes o, "ON" moves
// on to N, and "on" is left with none. A literal ampersand is doubled, so "R&B" becomes "&R&&B".
// In the combining mark case the u is taken, and the key goes to x, after both bytes of the mark.
const Case kCases[] = {
    {"FirstLetterOfEach", {"Engine", "Horn"}, {"&Engine", "&Horn"}},
    {"TakenLetterMovesOnWithoutRegardToCase", {"Off", "ON", "on"}, {"&Off", "O&N", "on"}},
    {"AmpersandShowsAsWritten", {"R&B", "&"}, {"&R&&B", "&&"}},
    {"SpacesAndPunctuationAreNoKeys", {"80's", " -x"}, {"&80's", " -&x"}},
    {"NonLatinLettersAreKeys", {"Зеркало", "Зонт"}, {"&Зеркало", "З&онт"}},
    {"NoneLeftNoKey", {"ab", "ba", "a"}, {"&ab", "&ba", "a"}},
    {"TakenLetterOfAnyScriptMovesOnWithoutRegardToCase", {"Übel", "über", "ÜBER"}, {"&Übel", "ü&ber", "ÜB&ER"}},
    {"SymbolsAreNoKeys", {"→ Weiß", "«Neu»", "€5"}, {"→ &Weiß", "«&Neu»", "€&5"}},
    {"AMarkStaysWithItsLetter", {"ux", "u\xCC\x88x"}, {"&ux", "u\xCC\x88&x"}},
    {"BytesThatAreNotUtf8ShowAsWrittenAndAreNoKeys", {"\xFF" "a\xC3"}, {"\xFF" "&a\xC3"}},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Mnemonics : public testing::TestWithParam<Case> {};

// The labels go in as one list, since the key of each depends on those before it.
TEST_P(Mnemonics, OneFreeKeyPerLabel) { EXPECT_EQ(withMnemonics(GetParam().labels), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Labels, Mnemonics, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::mnemonics_test

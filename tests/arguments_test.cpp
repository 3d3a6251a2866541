/*
 * Feeds argument lists to parseArguments and compares the Command that comes out: its kind, the
 * option number chosen in each group, and for refused input a piece of the message. Two tables
 * drive parameterized tests, one against the built-in tools and one against a small tool defined
 * here with German and Russian labels. Choices count from 1 and stand in group order, with 0 for a
 * group that was not named. The remaining tests cover the flags and paths a Command carries, and
 * the two helpers that turn choices and labels into command words.
 */
#include "arguments.h"
#include "parts.h"
#include "rims.h"
#include "tools.h"

#include <gtest/gtest.h>

namespace changer::arguments_test {
namespace {

struct ArgumentsCase {
    // Also the last part of the test's name, so it has to be unique in its table and hold only
    // letters, digits and underscores.
    const char* name;
    // The words after the program's own name, one element per word as the shell would pass them;
    // blanks inside an element are part of it.
    std::vector<std::string> args;
    Command::Kind kind;
    std::vector<int> choices;  // Install
    // Searched for inside the message, so a row pins the telling words and leaves the rest of the
    // sentence free to change.
    const char* error;       // UsageError: part of the message
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failure would print the case as raw bytes.
void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }

// Numbers alone must cover every group, while names may leave some out: "lights=on mirror=modern"
// sets the second and eighth group to 2 and the others to 0. A group or option goes by key or
// label; case, blanks, hyphens, commas, quotes and apostrophes do not matter, but a dot, an
// underscore or a multiplication sign makes the name unknown. In GroupTwice "Choose Tarmac Rim" is
// the label of tarmac, and oz is no option of it, so the repeated group has to be reported ahead
// of the wrong option.
const ArgumentsCase kArgumentsCases[] = {
    {"PartsByNumber", {"parts", "2", "1", "3", "1", "2", "2", "1", "2"}, Command::Install, {2, 1, 3, 1, 2, 2, 1, 2}, ""},
    {"RimsByNumber", {"rims", "4", "3", "2"}, Command::Install, {4, 3, 2}, ""},
    {"ByNameInAnyOrderAndCase",
     {"parts", "Mirror=80s", "front-carplate=ON", "lights=off", "extra-lights=Not-Used", "dashboard=stack",
      "back-carplate=on", "top-wing=on", "mudflap=2"},
     Command::Install, {2, 1, 1, 2, 2, 2, 2, 1}, ""},
    {"RimsByName", {"rims", "snow=road", "tarmac=ats", "gravel=oz"}, Command::Install, {3, 1, 2}, ""},
    {"SomeGroupsByNameLeaveTheOthersAtZero", {"parts", "lights=on", "mirror=modern"}, Command::Install, {0, 2, 0, 0, 0, 0, 0, 2}, ""},
    {"LabelsAsTheWindowShowsThem", {"parts", "mirror=80's", "Extra Lights=\"Not Used\"", "Top Wing=ON"}, Command::Install,
     {0, 0, 1, 0, 0, 2, 0, 1}, ""},
    {"BlanksHyphensAndCaseDoNotMatter", {"parts", "extra-lights=not used", "MIRROR, CB ANTEN=80S"}, Command::Install,
     {0, 0, 1, 0, 0, 0, 0, 1}, ""},
    {"DryRunAnywhere", {"rims", "--dry-run", "4", "3", "2"}, Command::Install, {4, 3, 2}, ""},
    {"FolderGivenWithC", {"-C", "some folder", "rims", "1", "1", "1"}, Command::Install, {1, 1, 1}, ""},
    {"List", {"list"}, Command::List, {}, ""},
    {"ListAsJson", {"list", "--json"}, Command::List, {}, ""},
    {"Help", {"--help"}, Command::Help, {}, ""},
    {"HelpAfterACommand", {"parts", "-h"}, Command::Help, {}, ""},
    {"Version", {"--version"}, Command::Version, {}, ""},
    {"NothingGiven", {}, Command::UsageError, {}, "no command"},
    {"UnknownCommand", {"wheels", "1"}, Command::UsageError, {}, "unknown command 'wheels'"},
    {"UnknownOption", {"parts", "--force", "1"}, Command::UsageError, {}, "unknown option '--force'"},
    {"MisspeltDryRun", {"rims", "1", "1", "1", "--dryrun"}, Command::UsageError, {}, "unknown option '--dryrun'"},
    {"CWithoutFolder", {"list", "-C"}, Command::UsageError, {}, "-C needs a folder"},
    {"JsonIsNotForInstalls", {"rims", "1", "1", "1", "--json"}, Command::UsageError, {}, "'--json' goes with"},
    {"NumbersAreEveryGroup", {"rims", "1", "1"}, Command::UsageError, {}, "takes 3 numbers"},
    {"TooManyValues", {"rims", "1", "1", "1", "1"}, Command::UsageError, {}, "takes 3 numbers"},
    {"ValueOutOfRange", {"rims", "1", "4", "1"}, Command::UsageError, {}, "'4' is not an option of gravel; options: oz (1), steel (2), road (3)"},
    {"ZeroIsNoChoice", {"rims", "0", "1", "1"}, Command::UsageError, {}, "'0' is not an option of tarmac"},
    {"NotANumber", {"rims", "1x", "1", "1"}, Command::UsageError, {}, "'1x' is not an option"},
    {"UnknownGroupListsTheGroups", {"rims", "tarmac=ats", "mud=oz"}, Command::UsageError, {},
     "'mud' is not a group of 'rims'; groups: tarmac, gravel, snow"},
    {"UnknownOptionListsTheOptions", {"rims", "tarmac=gold"}, Command::UsageError, {},
     "'gold' is not an option of tarmac; options: speedline (1), montreal (2), ats (3), steel (4)"},
    {"TypographicApostropheAndComma", {"parts", "mirror, cb anten=80\xE2\x80\x99s"}, Command::Install,
     {0, 0, 0, 0, 0, 0, 0, 1}, ""},
    {"AnyOtherCharacterMakesTheOptionUnknown", {"parts", "lights=o\xC3\x97n"}, Command::UsageError, {},
     "'o\xC3\x97n' is not an option of lights"},
    {"APunctuationMarkMakesTheOptionUnknown", {"parts", "lights=o.n"}, Command::UsageError, {}, "'o.n' is not an option"},
    {"AnUnderscoreMakesTheGroupUnknown", {"parts", "top_wing=on"}, Command::UsageError, {}, "'top_wing' is not a group"},
    {"GroupTwice", {"rims", "tarmac=ats", "Choose Tarmac Rim=oz"}, Command::UsageError, {}, "chosen twice"},
    {"MixedForms", {"rims", "tarmac=ats", "1", "1"}, Command::UsageError, {}, "not mixed"},
    {"ListTakesNothing", {"list", "x"}, Command::UsageError, {}, "takes no arguments"},
    {"Check", {"check"}, Command::Check, {}, ""},
    {"CheckTakesNothing", {"check", "parts"}, Command::UsageError, {}, "'check' takes no arguments"},
    {"Status", {"status"}, Command::Status, {}, ""},
    {"Init", {"init", "-C", "addon"}, Command::Init, {}, ""},
    {"InitTakesNothing", {"init", "truck"}, Command::UsageError, {}, "'init' takes no arguments"},
    {"InitTakesNoToolFile", {"--tool", "t.toml", "init"}, Command::UsageError, {}, "'--tool' does not go with init"},
    {"StatusTakesNoInstallOptions", {"status", "--quiet"}, Command::UsageError, {}, "goes with an install"},
    {"Pack", {"--tool", "t.toml", "pack", "out.zip", "--check", "--window", "w.exe"}, Command::Pack, {}, ""},
    {"PackNeedsAToolFile", {"pack", "out.zip"}, Command::UsageError, {}, "give it with --tool FILE"},
    {"PackTakesOneZip", {"--tool", "t.toml", "pack"}, Command::UsageError, {}, "'pack' takes one zip"},
    {"PackWritesNoJson", {"--tool", "t.toml", "pack", "o.zip", "--json"}, Command::UsageError, {}, "does not go with pack"},
    {"CheckFlagGoesWithPack", {"check", "--check"}, Command::UsageError, {}, "'--check' goes with pack"},
    {"WindowGoesWithPack", {"list", "--window", "w.exe"}, Command::UsageError, {}, "'--window' goes with pack"},
    {"WindowNeedsAProgram", {"--tool", "t.toml", "pack", "o.zip", "--window="}, Command::UsageError, {}, "--window needs"},
};

class ParseArguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(ParseArguments, GivesTheCommand) {
    const ArgumentsCase& c = GetParam();
    // All the built-in tools are handed over, so the first plain word has to pick the right one
    // before its groups can be matched.
    const Command command = parseArguments(c.args, {kAllTools.begin(), kAllTools.end()});
    EXPECT_EQ(command.kind, c.kind);
    // Choices mean something only for an install; rows of other kinds leave theirs empty and are
    // not compared.
    if (c.kind == Command::Install) {
        EXPECT_EQ(command.choices, c.choices);
    }
    EXPECT_NE(command.error.find(c.error), std::string::npos) << command.error;
}

INSTANTIATE_TEST_SUITE_P(Changer, ParseArguments, testing::ValuesIn(kArgumentsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Sharing the name with the fixture class above is allowed, because the parameterized tests are
// registered under "Changer/ParseArguments" and these plain ones under "ParseArguments". The table
// compares no more than kind, choices and message, so the fields of a pack are checked here.
TEST(ParseArguments, PackCarriesTheZipTheCheckAndTheWindow) {
    // The window is given in the joined form, with an equals sign; the table has the form with two
    // separate words.
    const Command command = parseArguments({"--tool", "t.toml", "pack", "out.zip", "--check", "--window=w.exe"}, {&kTyreChanger});
    EXPECT_EQ(command.packOut, "out.zip");
    EXPECT_TRUE(command.packCheck);
    EXPECT_EQ(command.window, "w.exe");
    EXPECT_EQ(command.toolFile, "t.toml");
}

TEST(ParseArguments, CarriesTheFlagsAndTheFolder) {
    // The flags stand before, behind and joined to their value, and must not take up the place of
    // a number. The tool the command line calls rims is kTyreChanger, with the groups tarmac,
    // gravel and snow.
    const Command command = parseArguments({"rims", "-q", "1", "2", "1", "-Caddon", "--dry-run"}, {&kTyreChanger});
    EXPECT_TRUE(command.quiet);
    EXPECT_TRUE(command.dryRun);
    EXPECT_EQ(command.directory, "addon");
    EXPECT_TRUE(parseArguments({"status", "--json"}, {&kTyreChanger}).json);
}

// The way back from numbers to words, in the key=option form that parseArguments reads. For {4, 3,
// 2} the fourth tarmac option is steel, the third gravel option is road, and the second snow
// option is road too.
TEST(ChoicesText, NamesEachGroupWithItsOption) {
    EXPECT_EQ(choicesText(kPartsChanger, {2, 1, 3, 1, 2, 2, 1, 2}),
              "front-carplate=on lights=off extra-lights=on dashboard=analog back-carplate=on top-wing=on mudflap=off "
              "mirror=modern");
    EXPECT_EQ(choicesText(kTyreChanger, {4, 3, 2}), "tarmac=steel gravel=road snow=road");
}

struct OptionNameCase {
    const char* name;
    const char* label;
    // The command word expected from the label, in UTF-8 like the label itself.
    const char* key;
};

void PrintTo(const OptionNameCase& c, std::ostream* os) { *os << c.name; }

// Letters are put in lower case and composed, apostrophes vanish, and each run of other marks
// becomes one hyphen, with none left at the end. In "2×Ø ½ €" the 2 stays, × turns into a hyphen,
// Ø becomes ø, and the closing run of blanks, ½ and € leaves nothing: "2-ø". The bytes CC 88 are a
// combining diaeresis, which must join the u before it to give the same word as a typed ü.
const OptionNameCase kOptionNameCases[] = {
    {"BlanksBecomeHyphens", "Not Used", "not-used"},
    {"ApostrophesGo", "80's", "80s"},
    {"RunsOfMarksAreOneHyphen", "Mirror, CB Anten", "mirror-cb-anten"},
    {"GermanLettersStay", "Grün", "grün"},
    {"CyrillicLettersStay", "Синий Цвет", "синий-цвет"},
    {"IdeographsStay", "红色", "红色"},
    {"VowelSignsStayWithTheirLetters", "\xE0\xA4\xB2\xE0\xA4\xBE\xE0\xA4\xB2", "\xE0\xA4\xB2\xE0\xA4\xBE\xE0\xA4\xB2"},
    {"DecomposedLettersAreComposed", "Gru\xCC\x88n", "grün"},
    {"SymbolsAndOtherDigitsAreMarks", "2×Ø ½ €", "2-ø"},
};

class OptionName : public testing::TestWithParam<OptionNameCase> {};

TEST_P(OptionName, MakesACommandWordFromALabel) { EXPECT_EQ(optionName(GetParam().label), GetParam().key); }

INSTANTIATE_TEST_SUITE_P(Changer, OptionName, testing::ValuesIn(kOptionNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A tool whose labels are German and Russian, for names typed in any language.
constexpr Option kCabOptions[] = {
    {"Aus", 2, {}, "p\\aus.bmp", "s\\aus.txt"},
    {"Grün", 3, {}, "p\\gruen.bmp", "s\\gruen.txt"},
    {"Weiß", 4, {}, "p\\weiss.bmp", "s\\weiss.txt"},
};
// The Cyrillic label tries changes of case outside the Latin alphabet; the two-word one tries a
// blank that becomes a hyphen next to an umlaut.
constexpr Option kHornOptions[] = {
    {"Синий", 5, {}, "p\\blue.bmp", "s\\blue.txt"},
    {"Zwei Töne", 6, {}, "p\\two.bmp", "s\\two.txt"},
};
// The first group's key and label are different words, while the second's differ only in case, so
// "Hupe" matches either way.
constexpr Group kTruckGroups[] = {
    {"kabine", "Kabinenlicht", {}, {}, "p\\choose.bmp", kCabOptions},
    {"hupe", "Hupe", {}, {}, "p\\choose.bmp", kHornOptions},
};
// The last number is the index of the block's group in kTruckGroups, so it must follow any
// reordering there.
constexpr BlockSpec kTruckBlocks[] = {{"[CAB]", 2, 0}, {"[HORN]", 2, 1}};
// The closing nullptr means that no whole file is replaced. The tool is only parsed against and
// not installed, so the paths it names need no files behind them.
const Tool kTruck = {"lkw", {"Lkw", "Lkw", {}, "Einbauen", {}, "Wählen!", "Eingebaut"}, kTruckGroups,
                     {"lkw.ini", "lkw-ini.bak", kTruckBlocks}, nullptr};

// A composed and a decomposed ü count as the same letter, and capitals match in each alphabet, but
// ü is not reduced to u: "grun" is refused. Names may also stand where numbers go, in group order
// and mixed with them: "weiß zwei-töne" is the third cab option and the second horn option, {3,
// 2}, and "2 СИНИЙ" gives {2, 1}. In the key=option form the group left out stays 0.
const ArgumentsCase kLanguageCases[] = {
    {"KeyInCapitals", {"lkw", "kabine=GRÜN"}, Command::Install, {2, 0}, ""},
    {"KeyDecomposed", {"lkw", "kabine=gru\xCC\x88n"}, Command::Install, {2, 0}, ""},
    {"CyrillicInCapitals", {"lkw", "hupe=СИНИЙ"}, Command::Install, {0, 1}, ""},
    {"LabelInCapitals", {"lkw", "Hupe=ZWEI TÖNE"}, Command::Install, {0, 2}, ""},
    {"ToolNameInCapitals", {"LKW", "kabine=aus"}, Command::Install, {1, 0}, ""},
    // Wherever a value may stand, the option's name may: the positional form too.
    {"NamesWhereNumbersGo", {"lkw", "weiß", "zwei-töne"}, Command::Install, {3, 2}, ""},
    {"NamesAndNumbersWhereNumbersGo", {"lkw", "2", "СИНИЙ"}, Command::Install, {2, 1}, ""},
    {"WrongNameWhereANumberGoes", {"lkw", "blau", "1"}, Command::UsageError, {}, "'blau' is not an option of kabine; options: aus (1), grün (2), weiß (3)"},
    {"AnotherLettersNameIsUnknown", {"lkw", "kabine=grun"}, Command::UsageError, {}, "'grun' is not an option of kabine"},
};

// A fixture of its own, because these rows are parsed against kTruck alone and not against the
// built-in tools.
class ParseNamesInAnyLanguage : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(ParseNamesInAnyLanguage, GivesTheCommand) {
    const ArgumentsCase& c = GetParam();
    const Command command = parseArguments(c.args, {&kTruck});
    // Prints the message when the kind is wrong, since a name that was not recognized shows up
    // first as a UsageError in place of an Install.
    EXPECT_EQ(command.kind, c.kind) << command.error;
    if (c.kind == Command::Install) {
        EXPECT_EQ(command.choices, c.choices);
    }
    EXPECT_NE(command.error.find(c.error), std::string::npos) << command.error;
}

INSTANTIATE_TEST_SUITE_P(Changer, ParseNamesInAnyLanguage, testing::ValuesIn(kLanguageCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::arguments_test

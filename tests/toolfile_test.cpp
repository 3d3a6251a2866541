/*
 * Checks that the text of a tool file becomes the right Tool, that describeTool turns a Tool into
 * text which reads back the same, and that faulty input is refused with its file, line and column.
 * Many of the tests start from the valid text kSound, and the broken cases each replace one piece
 * of it, so a line added to or taken from kSound shifts the positions they expect. Good input goes
 * through readOrFail and is compared with sameTool. Tests of the size limits build their text with
 * generatedTool and work out the expected place with positionOf.
 */
#include "fixture.h"
#include "toolfile.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace changer::toolfile_test {
namespace {

using testing_support::AddonFolder;

// Two groups; "horn" fills no block but chooses variants, its first option has no key of its
// own, and the first variant leaves "horn" out.
const char* const kSound = R"(name = "sound"
title = "Sound Changer"
button = "Install Sounds and Exit"
warning = "Choose in every group!"
success = "Sounds installed"
[window]
frame = [50, 20, 695, 700]
[settings]
file = "Car.ini"
backup = "Car-ini.bak"
[[group]]
key = "engine"
label = "Engine"
placeholder = 'pics\choose.bmp'
[[group.option]]
key = "stock"
label = "Stock"
snippet = 'snd\engine\stock.txt'
picture = 'pics\stock.bmp'
control = 2
[[group.option]]
key = "race"
label = "Race"
snippet = 'snd\engine\race.txt'
picture = 'pics\race.bmp'
[[group]]
key = "horn"
label = "Horn"
placeholder = 'pics\horn.bmp'
[[group.option]]
label = "Two Tone"
snippet = 'snd\horn\two.txt'
picture = 'pics\two.bmp'
[[group.option]]
key = "air"
label = "Air"
snippet = 'snd\horn\air.txt'
picture = 'pics\air.bmp'
[[block]]
marker = "; ---- engine ----"
lines = 5
group = "engine"
[whole]
file = "Car_sound.ini"
backup = "Car_sound-ini.bak"
[[whole.variant]]
file = 'snd\mix\calm.ini'
when = { engine = ["stock"] }
[[whole.variant]]
file = 'snd\mix\loud.ini'
when = { engine = ["race"], horn = ["air"] }
[[whole.variant]]
file = 'snd\mix\mixed.ini'
when = { engine = ["race"], horn = ["two-tone"] }
)";

// Uses EXPECT because a function that returns a value cannot use ASSERT. After a failure the
// caller gets null, so it has to assert the result before using it.
std::shared_ptr<const Tool> readOrFail(const std::string& text) {
    ToolFileError error;
    std::shared_ptr<const Tool> tool = readToolText(text, "t.toml", error);
    EXPECT_TRUE(tool) << error.text();
    return tool;
}

TEST(ToolFile, EveryBuiltInToolReadsBackFromItsDescription) {
    for (const Tool* builtIn : kAllTools) {
        // Names the tool in each failure message of this round, as the checks are the same for all
        // of them.
        SCOPED_TRACE(builtIn->name);
        const std::string text = describeTool(*builtIn);
        const std::shared_ptr<const Tool> read = readOrFail(text);
        ASSERT_TRUE(read);
        std::string difference;
        EXPECT_TRUE(sameTool(*builtIn, *read, difference)) << difference;
        // The second description must equal the first byte for byte. This also catches a
        // difference that is written to the text but that sameTool would not report.
        EXPECT_EQ(describeTool(*read), text);
    }
}

TEST(ToolFile, MinimalFileReadsIntoTheModel) {
    const std::shared_ptr<const Tool> tool = readOrFail(kSound);
    ASSERT_TRUE(tool);
    EXPECT_STREQ(tool->name, "sound");
    EXPECT_STREQ(tool->window.className, "Sound Changer");  // no class: the title
    // The frame is given as [50, 20, 695, 700], and its third number is the width.
    EXPECT_EQ(tool->window.frame.width, 695);
    ASSERT_EQ(tool->groups.size(), 2u);
    const Group& horn = tool->groups[1];
    ASSERT_EQ(horn.options.size(), 2u);
    // This option has no key, so one is made from its label: "Two Tone" in lowercase with a hyphen
    // for the blank.
    EXPECT_EQ(optionKey(horn.options[0]), "two-tone");
    EXPECT_EQ(tool->groups[0].options[0].controlId, 2);
    // The file's 'picture' is the model's preview. The path stands in single quotes in TOML, where
    // a backslash is an ordinary character, so it arrives unchanged.
    EXPECT_STREQ(tool->groups[0].options[1].preview, "pics\\race.bmp");
    ASSERT_EQ(tool->spliced.blocks.size(), 1u);
    EXPECT_EQ(tool->spliced.blocks[0].length, 5u);
    // The block names its group by the key "engine"; the model holds the group's index, counted
    // from 0.
    EXPECT_EQ(tool->spliced.blocks[0].group, 0u);

    ASSERT_TRUE(tool->wholeFile);
    const WholeFile& whole = *tool->wholeFile;
    // The choosers are the groups that the variants name in 'when', held as indexes into the
    // tool's groups. The values of a variant run parallel to them: values[0] is about engine and
    // values[1] about horn.
    ASSERT_EQ(whole.choosers.size(), 2u);
    EXPECT_EQ(whole.choosers[0], 0u);
    EXPECT_EQ(whole.choosers[1], 1u);
    ASSERT_EQ(whole.variants.size(), 3u);
    // The first variant leaves horn out, so it is for every horn option.
    EXPECT_EQ(whole.variants[0].values[0], anyOf({1}));
    EXPECT_EQ(whole.variants[0].values[1], anyOf({1, 2}));
    EXPECT_EQ(whole.variants[1].values[1], anyOf({2}));
    // Option 2 of engine and option 1 of horn. The calm variant wants engine 1 and the loud one
    // wants horn 2, so only the mixed one is left.
    const int raceTwoTone[] = {2, 1};
    const Variant* chosen = chosenVariant(whole, raceTwoTone);
    ASSERT_TRUE(chosen);
    EXPECT_STREQ(chosen->file, "snd\\mix\\mixed.ini");
}

TEST(ToolFile, DescriptionOfAFileToolReadsBackTheSame) {
    const std::shared_ptr<const Tool> tool = readOrFail(kSound);
    ASSERT_TRUE(tool);
    // Compared as tools and not as texts, since the description need not spell things the way
    // kSound does, for example where kSound leaves out a key or the window's class.
    const std::shared_ptr<const Tool> again = readOrFail(describeTool(*tool));
    ASSERT_TRUE(again);
    std::string difference;
    EXPECT_TRUE(sameTool(*tool, *again, difference)) << difference;
}

TEST(ToolFile, TextsThatNeedEscapesSurviveTheDescription) {
    std::string text = kSound;
    // Changes the first place where the text stands. A text that is not there makes
    // std::string::replace throw, so a stale replacement cannot pass unnoticed.
    const auto replace = [&](const std::string& from, const std::string& to) { text.replace(text.find(from), from.size(), to); };
    // The raw string leaves the escapes to the TOML reader, which turns them into quotes, a tab, a
    // backslash and an accented letter. The description has to escape them again where TOML
    // demands it.
    replace(R"(title = "Sound Changer")", R"(title = "Say \"Hi\"\tnow \\ \u00e9")");
    // The apostrophe rules out a TOML string in single quotes, which has no escapes. The path must
    // therefore come back in double quotes with its backslash doubled, as the search in the
    // description checks.
    replace(R"(snippet = 'snd\engine\stock.txt')", R"(snippet = "snd\\it's.txt")");
    replace(R"(marker = "; ---- engine ----")", R"(marker = "[Engine] 'x'\t\\")");
    const std::shared_ptr<const Tool> tool = readOrFail(text);
    ASSERT_TRUE(tool);
    const std::string description = describeTool(*tool);
    EXPECT_NE(description.find(R"(snippet = "snd\\it's.txt")"), std::string::npos) << description;
    const std::shared_ptr<const Tool> again = readOrFail(description);
    ASSERT_TRUE(again);
    std::string difference;
    EXPECT_TRUE(sameTool(*tool, *again, difference)) << difference;
}

// A label in any language gives a key with its letters, which `when` names however its editor
// wrote "ö", and which no other option may take on the command line.
TEST(ToolFile, KeysKeepTheLettersOfAnyLanguage) {
    std::string text = kSound;
    const auto replace = [&text](const std::string& from, const std::string& to) { text.replace(text.find(from), from.size(), to); };
    replace("label = \"Two Tone\"", "label = \"Zwei Töne\"");
    // Here the "ö" is an "o" followed by a combining mark, while the label above has it as one
    // letter. Both must lead to the same key, or the variant would name an option the group does
    // not have.
    replace("\"two-tone\"", "\"zwei-to\xCC\x88ne\"");
    const std::shared_ptr<const Tool> tool = readOrFail(text);
    ASSERT_TRUE(tool);
    EXPECT_EQ(optionKey(tool->groups[1].options[0]), "zwei-töne");
    // The result is not needed: readOrFail itself reports a description that cannot be read.
    readOrFail(describeTool(*tool));

    // The new key differs from the other option's "zwei-töne" by its hyphen alone. Hyphens do not
    // tell two keys apart, so the pair is refused.
    replace("key = \"air\"", "key = \"zweitöne\"");
    ToolFileError error;
    EXPECT_FALSE(readToolText(text, "t.toml", error));
    EXPECT_EQ(error.message, "two options of the group have the key 'zweitöne'");
}

TEST(ToolFile, SameToolNamesTheFirstDifference) {
    const std::shared_ptr<const Tool> tool = readOrFail(kSound);
    std::string text = kSound;
    // The 9 is the length of "lines = 5". Nothing else changes, so the difference reported can
    // only be this one.
    text.replace(text.find("lines = 5"), 9, "lines = 6");
    const std::shared_ptr<const Tool> other = readOrFail(text);
    ASSERT_TRUE(tool && other);
    std::string difference;
    EXPECT_FALSE(sameTool(*tool, *other, difference));
    // Blocks are counted from 1 in the message, and the value of the first argument comes before
    // that of the second.
    EXPECT_EQ(difference, "block 1 lines: 5 vs 6");
}

// kSound with one thing broken: the text from `from` up to `until` (or `from` alone when there
// is no `until`) replaced by `to`.
struct BrokenCase {
    const char* name;
    // Must stand in kSound exactly once; the test checks this before it replaces anything.
    const char* from;
    // Null replaces `from` alone and an empty string replaces everything to the end of the file.
    // Any other text ends the replaced part just before itself and stays in place.
    const char* until;
    const char* to;
    int line, column;
    const char* message;  // part of it
};

// GoogleTest finds this by the argument's type and uses it to print a case. It has to stay in the
// namespace of BrokenCase, or the raw bytes of the struct would be printed instead.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

const BrokenCase kBrokenCases[] = {
    // TOML itself.
    {"UnclosedStringIsASyntaxError", R"(label = "Engine")", nullptr, R"(label = "Engine)", 13, 16, "string"},
    {"KeyGivenTwiceIsASyntaxError", R"(lines = 5)", nullptr, "lines = 5\nlines = 6", 42, 9, "'lines'"},
    // A letter outside a string once made toml++ reach code it calls unreachable.
    {"LetterOutsideAStringIsASyntaxError", R"(success = "Sounds installed")", nullptr,
     "success = \"Sounds installed\" \xC3\xA9", 5, 30, "expected a comment or whitespace"},
    // As did a third bracket in a table header, through an assertion of its own.
    {"ThirdBracketInAHeaderIsASyntaxError", "[[block]]", nullptr, "[[[block]]", 39, 3, "expected bare key"},
    // Unknown keys, with the nearest known one.
    {"MisspeltTopKeySuggestsTheKnownOne", "success =", nullptr, "sucess =", 5, 1, "unknown key 'sucess' in the tool; did you mean 'success'?"},
    {"MisspeltOptionKeySuggestsTheKnownOne", R"(picture = 'pics\stock.bmp')", nullptr, R"(pictur = 'pics\stock.bmp')", 19, 1,
     "unknown key 'pictur' in [[group.option]]; did you mean 'picture'?"},
    {"MisspeltTableName", "[[block]]", nullptr, "[[blocks]]", 39, 3, "unknown key 'blocks' in the tool; did you mean 'block'?"},
    {"KeyFarFromAnyKnownOne", "frame = [50, 20, 695, 700]", nullptr, "colour = 3", 7, 1, "unknown key 'colour' in [window]"},
    // Missing and empty.
    {"MissingTitleAtTheDocument", "title = \"Sound Changer\"\n", nullptr, "", 1, 1, "the tool has no 'title'"},
    {"MissingBackupAtItsTable", "backup = \"Car-ini.bak\"\n", nullptr, "", 8, 1, "[settings] has no 'backup'"},
    {"MissingSnippetAtItsOption", "snippet = 'snd\\engine\\race.txt'\n", nullptr, "", 21, 1, "[[group.option]] has no 'snippet'"},
    {"EmptyLabel", R"(label = "Engine")", nullptr, R"(label = "")", 13, 9, "'label' is empty"},
    {"ToolWithoutGroup", "[[group]]\nkey = \"engine\"", "[[block]]", "", 1, 1, "the tool has no 'group'"},
    {"GroupWithoutOption", "[[group.option]]\nkey = \"stock\"", "[[group]]", "", 11, 1, "[[group]] has no 'option'"},
    {"OptionWithoutKeyWhoseLabelGivesNone", "label = \"Two Tone\"", nullptr, "label = \"!!\"", 30, 1, "needs a 'key'"},
    // Types and ranges.
    {"LinesAsString", "lines = 5", nullptr, "lines = \"5\"", 41, 9, "'lines' must be an integer, not a string"},
    {"FrameOfThreeNumbers", "[50, 20, 695, 700]", nullptr, "[50, 20, 695]", 7, 9, "'frame' must hold 4 integers"},
    {"NegativeRadioWidth", "control = 2", nullptr, "radio = [20, 30, -5, 30]", 20, 18, "'radio' must be 0 to 32767"},
    {"ControlOfTheInstallButton", "control = 2", nullptr, "control = 1", 20, 11, "'control' must be 2 to 65535"},
    {"WhenAsString", R"(when = { engine = ["stock"] })", nullptr, R"(when = "engine")", 48, 8, "'when' must be a table, not a string"},
    {"BlockAsPlainTable", "[[block]]", nullptr, "[block]", 39, 1, "'block' must be tables: [[block]]"},
    // Names.
    {"NameIsACommand", R"(name = "sound")", nullptr, R"(name = "status")", 1, 8, "'name' 'status' is a command of changer"},
    {"NameWithCapitals", R"(name = "sound")", nullptr, R"(name = "Sound")", 1, 8, "may hold only lowercase letters"},
    {"KeyWithACapitalOfAnotherLanguage", R"(key = "air")", nullptr, R"(key = "lüft-Ü")", 35, 7,
     "'key' 'lüft-Ü' may hold only lowercase letters (of any language), digits and '-'"},
    {"KeyWithASymbol", R"(key = "air")", nullptr, R"(key = "lüft€")", 35, 7, "may hold only lowercase letters"},
    {"OptionKeyThatReadsAsANumber", R"(key = "air")", nullptr, R"(key = "2")", 35, 7, "'key' '2' would read as a number"},
    {"TwoGroupsWithOneKey", R"(key = "horn")", nullptr, R"(key = "engine")", 27, 7, "two groups have the key 'engine'"},
    {"OptionKeysThatDifferOnlyInHyphens", R"(key = "air")", nullptr, R"(key = "twotone")", 35, 7,
     "two options of the group have the key 'twotone'"},
    {"TwoOptionsWithOneControl", "picture = 'pics\\race.bmp'", nullptr, "picture = 'pics\\race.bmp'\ncontrol = 2", 26, 11,
     "two options have the control 2"},
    // Blocks.
    {"BlockNamingAnUnknownGroup", R"(group = "engine")", nullptr, R"(group = "engin")", 42, 9, "no group has the key 'engin'; did you mean 'engine'?"},
    {"BlockOfNoLines", "lines = 5", nullptr, "lines = 0", 41, 9, "'lines' must be 1 to 1000000"},
    {"BlockOfTooManyLines", "lines = 5", nullptr, "lines = 1000001", 41, 9, "'lines' must be 1 to 1000000"},
    {"EmptyMarker", R"(marker = "; ---- engine ----")", nullptr, R"(marker = "")", 40, 10, "'marker' is empty"},
    {"MarkerWithACarriageReturn", R"(marker = "; ---- engine ----")", nullptr, R"(marker = "; ---- engine\r")", 40, 10, "holds a line end"},
    {"MarkerOfTwoLines", R"(marker = "; ---- engine ----")", nullptr, R"(marker = """; ----
engine""")", 40, 10, "holds a line end"},
    {"GroupThatDoesNothing", R"(when = { engine = ["race"], horn = ["air"] })", "", R"(when = { engine = ["race"] })", 26, 1,
     "group 'horn' fills no block and chooses no variant"},
    // Paths.
    {"SnippetFromTheRoot", R"('snd\engine\stock.txt')", nullptr, R"('\snd\engine\stock.txt')", 18, 11, "is absolute"},
    {"BackupWithSlashFromTheRoot", R"("Car-ini.bak")", nullptr, R"("/etc/passwd")", 10, 10, "is absolute"},
    {"PictureOnADrive", R"('pics\stock.bmp')", nullptr, R"('C:pics\stock.bmp')", 19, 11, "names a drive"},
    {"VariantOutsideTheAddon", R"('snd\mix\calm.ini')", nullptr, R"('snd\..\..\calm.ini')", 47, 8, "leaves the add-on folder ('..')"},
    {"SettingsFileUpAFolder", R"(file = "Car.ini")", nullptr, R"(file = "../Car.ini")", 9, 8, "leaves the add-on folder"},
    {"PlaceholderWithAControlCharacter", R"('pics\horn.bmp')", nullptr, R"("pics\u0007horn.bmp")", 29, 15, "holds a control character"},
    {"SnippetNamingAFolder", R"('snd\horn\air.txt')", nullptr, R"('snd\horn\')", 37, 11, "names a folder"},
    {"EmptyWholeFile", R"(file = "Car_sound.ini")", nullptr, R"(file = "")", 44, 8, "'file' is empty"},
    // Files that must differ.
    // A file an install writes over may not be one the tool reads, nor one of the install's own.
    {"BackupIsASnippet", R"(backup = "Car-ini.bak")", nullptr, R"(backup = 'SND/engine/stock.txt')", 10, 10,
     "which is the snippet of option 'stock' in group 'engine': an install would write over it"},
    {"BackupIsTheInstallsLock", R"(backup = "Car-ini.bak")", nullptr, R"(backup = 'Changer-Install.LOCK')", 10, 10,
     "which is the file installs lock the folder with"},
    {"WholeBackupIsTheInstallsRecord", R"(backup = "Car_sound-ini.bak")", nullptr, R"(backup = 'changer-unfinished-install.txt')", 45, 10,
     "which is the record of an unfinished install"},
    {"WholeFileIsTheRecordOfTheLastChange", R"(file = "Car_sound.ini")", nullptr, R"(file = 'Changer-Last-Change.txt')", 44, 8,
     "which is the record of what the last install replaced"},
    {"WholeFileIsAVariant", R"(file = "Car_sound.ini")", nullptr, R"(file = 'snd\mix\calm.ini')", 44, 8, "which is a variant"},
    {"SettingsFilesOriginalIsAPicture", R"(picture = 'pics\stock.bmp')", nullptr, R"(picture = 'car-INI.original')", 9, 8,
     "keeps its original as Car-ini.original, which is the picture of option 'stock' in group 'engine'"},
    {"BackupIsTheSettingsFileInOtherCase", R"(backup = "Car-ini.bak")", nullptr, R"(backup = "car.INI")", 10, 10, "is the settings file"},
    {"WholeFileIsTheSettingsBackup", R"(file = "Car_sound.ini")", nullptr, R"(file = "CAR-ini.bak")", 44, 8, "is the settings backup"},
    {"WholeBackupIsTheWholeFileWithOtherSlashes", "file = \"Car_sound.ini\"\nbackup = \"Car_sound-ini.bak\"", nullptr,
     "file = 'data\\Sound.ini'\nbackup = \"DATA/sound.ini\"", 45, 10, "is the whole file itself"},
    // Names an install keeps for itself, and files of the tables spelled another way (with
    // Windows' rules: a tool file may be used there).
    {"BackupIsTheWholeFilesOriginal", R"(backup = "Car-ini.bak")", nullptr, R"(backup = "Car_sound-ini.original")", 10, 10,
     "where the first install keeps Car_sound.ini as shipped"},
    {"WholeBackupIsTheSettingsFilesOriginal", R"(backup = "Car_sound-ini.bak")", nullptr, R"(backup = 'car-INI.original')", 45, 10,
     "where the first install keeps Car.ini as shipped"},
    {"BackupIsAPictureWithAnEmptyName", R"(backup = "Car-ini.bak")", nullptr, R"(backup = 'pics//choose.bmp')", 10, 10,
     "which is the placeholder of group 'engine'"},
    {"BackupIsASnippetWithADotName", R"(backup = "Car-ini.bak")", nullptr, R"(backup = 'snd\.\engine\stock.txt')", 10, 10,
     "which is the snippet of option 'stock'"},
    // Names Windows reads otherwise than they are written.
    {"BackupIsAPictureWithATrailingDot", R"(backup = "Car-ini.bak")", nullptr, R"(backup = 'pics\choose.bmp.')", 10, 10,
     "ends in a dot or a blank, which Windows drops"},
    {"BackupIsAPictureWithATrailingBlank", R"(backup = "Car-ini.bak")", nullptr, R"(backup = 'pics\choose.bmp ')", 10, 10,
     "ends in a dot or a blank, which Windows drops"},
    {"WholeBackupIsTheLockWithATrailingDot", R"(backup = "Car_sound-ini.bak")", nullptr, R"(backup = 'changer-install.lock.')", 45,
     10, "ends in a dot or a blank, which Windows drops"},
    {"FolderWithATrailingBlank", R"('snd\engine\stock.txt')", nullptr, R"('snd\engine \stock.txt')", 18, 11,
     "ends in a dot or a blank, which Windows drops"},
    {"FolderOfThreeDots", R"('snd\engine\stock.txt')", nullptr, R"('snd\...\stock.txt')", 18, 11,
     "a name of dots only, which Windows may read as '..'"},
    {"FolderOfThreeDotsFirst", R"('snd\engine\stock.txt')", nullptr, R"('...\stock.txt')", 18, 11,
     "a name of dots only, which Windows may read as '..'"},
    {"SnippetNamedAfterTheConsole", R"('snd\engine\stock.txt')", nullptr, R"('snd\engine\con.txt')", 18, 11,
     "names the device CON on Windows"},
    {"SnippetNamedAfterTheNullDevice", R"('snd\engine\stock.txt')", nullptr, R"('snd\engine\NUL')", 18, 11,
     "names the device NUL on Windows"},
    {"PictureNamedAfterAPrinterPort", R"('pics\stock.bmp')", nullptr, R"('pics\Lpt1.bmp')", 19, 11,
     "names the device LPT1 on Windows"},
    {"FolderNamedAfterASerialPort", R"('snd\engine\stock.txt')", nullptr, R"('snd\com9\stock.txt')", 18, 11,
     "names the device COM9 on Windows"},
    {"SnippetNamedAfterTheConsoleInput", R"('snd\engine\stock.txt')", nullptr, R"('CONIN$')", 18, 11,
     "names the device CONIN$ on Windows"},
    {"DeviceNameWithABlankBeforeItsExtension", R"('snd\engine\stock.txt')", nullptr, R"('snd\aux .txt')", 18, 11,
     "names the device AUX on Windows"},
    // Variants.
    {"VariantNamingAnUnknownGroup", R"(when = { engine = ["stock"] })", nullptr, R"(when = { engin = ["stock"] })", 48, 10,
     "no group has the key 'engin'; did you mean 'engine'?"},
    {"VariantNamingAnUnknownOption", R"(["stock"])", nullptr, R"(["stok"])", 48, 20, "group 'engine' has no option 'stok'; did you mean 'stock'?"},
    {"VariantNamingNoOption", R"(["stock"])", nullptr, "[]", 48, 19, "'engine' in 'when' names no option"},
    {"ChoiceThatNoVariantIsFor", "[[whole.variant]]\nfile = 'snd\\mix\\mixed.ini'", "", "", 43, 1,
     "no variant is for engine=race horn=two-tone"},
    {"ChoiceThatTwoVariantsAreFor", R"(["stock"])", nullptr, R"(["stock", "race"])", 52, 1,
     "variants 1 and 3 are both for engine=race horn=two-tone"},
    {"WholeFileWithoutVariant", "[[whole.variant]]\nfile = 'snd\\mix\\calm.ini'", "", "", 43, 1, "[whole] has no 'variant'"},
};

class BrokenToolFile : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenToolFile, IsRefusedWithItsPosition) {
    const BrokenCase& c = GetParam();
    std::string text = kSound;
    const std::size_t from = text.find(c.from);
    ASSERT_NE(from, std::string::npos) << c.from;
    // A second match would mean that the case may break another place than its name and position
    // say. The search starts one character further on, so an overlapping match counts too.
    ASSERT_EQ(text.find(c.from, from + 1), std::string::npos) << "not unique: " << c.from;
    // An empty `until` runs to the end of the file.
    std::size_t end = from + std::string(c.from).size();
    // The end is searched from the start of the match, so an earlier `until` does not count.
    // ToolWithoutGroup starts at the first [[group]] and stops before [[block]], which removes
    // both groups with their options and keeps the block.
    if (c.until) end = *c.until ? text.find(c.until, from) : text.size();
    // Only a given `until` that is not found can leave npos here, so a null pointer is never
    // printed.
    ASSERT_NE(end, std::string::npos) << c.until;
    text.replace(from, end - from, c.to);

    ToolFileError error;
    EXPECT_FALSE(readToolText(text, "sound.toml", error));
    EXPECT_EQ(error.file, "sound.toml");
    EXPECT_EQ(error.line, c.line) << error.text();
    EXPECT_EQ(error.column, c.column) << error.text();
    // Part of the message is enough, which leaves the rest of its wording free to change without
    // touching the case.
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.text();
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // text begins with, say, "sound.toml:13:16: ".
    EXPECT_EQ(error.text().rfind("sound.toml:" + std::to_string(c.line) + ":" + std::to_string(c.column) + ": ", 0), 0u);
}

// The name of each case becomes part of its test's name, so it must be unique and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(ToolFile, BrokenToolFile, ::testing::ValuesIn(kBrokenCases),
                         [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// A valid tool of `groups` groups of `options` options, each group filling a block, and a whole
// file whose one variant names the first `choosers` groups with every option.
std::string generatedTool(int groups, int options, int choosers) {
    // The texts are kept to one letter so that the counts alone make the file large. These keys
    // come first because in TOML a key after a table header belongs to that table.
    std::string text = "name = \"big\"\ntitle = \"T\"\nbutton = \"B\"\nwarning = \"W\"\nsuccess = \"S\"\n"
                       "[settings]\nfile = 'a.ini'\nbackup = 'a.bak'\n";
    for (int g = 1; g <= groups; ++g) {
        // The options have to follow their own group at once, as [[group.option]] adds to the
        // latest [[group]]. All options share one snippet and one picture, which is allowed: only
        // files that an install writes have to differ from the others.
        text += "[[group]]\nkey = \"g" + std::to_string(g) + "\"\nlabel = \"G\"\nplaceholder = 'p.bmp'\n";
        for (int o = 1; o <= options; ++o)
            text += "[[group.option]]\nkey = \"o" + std::to_string(o) + "\"\nlabel = \"O\"\nsnippet = 's.txt'\npicture = 'p.bmp'\n";
    }
    // A group that fills no block and chooses no variant is refused, so each one gets a block
    // here.
    for (int g = 1; g <= groups; ++g) text += "[[block]]\nmarker = \"M\"\nlines = 1\ngroup = \"g" + std::to_string(g) + "\"\n";
    // With no choosers the [whole] table is left out entirely, since one without a variant is
    // refused. The number of choosers may not be above that of the groups, or 'when' would name a
    // group that does not exist.
    if (choosers > 0) {
        text += "[whole]\nfile = 'b.ini'\nbackup = 'b.bak'\n[[whole.variant]]\nfile = 'v.ini'\nwhen = { ";
        for (int g = 1; g <= choosers; ++g) {
            // The comma goes in front of each entry but the first. Two choosers with two options
            // give g1 = ["o1", "o2"], g2 = ["o1", "o2"]. Naming every option lets the single
            // variant cover every choice, as the reader demands.
            text += (g > 1 ? ", g" : "g") + std::to_string(g) + " = [";
            for (int o = 1; o <= options; ++o) text += (o > 1 ? ", \"o" : "\"o") + std::to_string(o) + "\"";
            text += "]";
        }
        text += " }\n";
    }
    return text;
}

// Line and column of the `occurrence`th (from 1) `needle` in `text`.
std::pair<int, int> positionOf(const std::string& text, const std::string& needle, int occurrence) {
    // Starts at npos so that at + 1 wraps to 0 and the first search covers the whole text; each
    // later one starts just after the previous match. The needle has to occur at least
    // `occurrence` times, as the lines below use the match without a check.
    std::size_t at = std::string::npos;
    for (int i = 0; i < occurrence; ++i) at = text.find(needle, at + 1);
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    const std::size_t lineStart = text.rfind('\n', at);
    // The column counts from 1 after the last line end. With that line end at index 9 and the
    // match at 12, it is 12 - 10 + 1 = 3. On the first line there is no line end before the match,
    // and the column is its index plus 1.
    return {line, static_cast<int>(at - (lineStart == std::string::npos ? 0 : lineStart + 1)) + 1};
}

void expectRefusedAt(const std::string& text, std::pair<int, int> position, const std::string& message) {
    ToolFileError error;
    EXPECT_FALSE(readToolText(text, "big.toml", error));
    // Line and column are compared as a pair, so a failure shows both at once.
    EXPECT_EQ(std::make_pair(error.line, error.column), position) << error.text();
    EXPECT_NE(error.message.find(message), std::string::npos) << error.text();
}

TEST(ToolFile, SizesUpToTheLimitsAreTakenAndNoMore) {
    // The largest tool there may be (how fast it reads is a benchmark's business).
    const std::shared_ptr<const Tool> largest = readOrFail(generatedTool(32, 31, 4));
    ASSERT_TRUE(largest);
    // Option n is bit n of the set and bit 0 stays clear, as options count from 1. With 31
    // options, bits 1 to 31 are set, which is ~1u. A 32nd option would need a bit that a 32-bit
    // set does not have.
    EXPECT_EQ(largest->wholeFile->variants[0].values[3], ~1u);

    // One group too many but a single option each, so no other limit is touched. The error belongs
    // at the header of the 33rd group, the first one beyond the limit.
    const std::string groups = generatedTool(33, 1, 0);
    expectRefusedAt(groups, positionOf(groups, "[[group]]", 33), "more than 32 'group' tables");
    const std::string options = generatedTool(1, 32, 0);
    expectRefusedAt(options, positionOf(options, "[[group.option]]", 32), "more than 31 'option' tables");
    const std::string choosers = generatedTool(5, 1, 5);
    // The needle includes " = [" because "g5" also stands in the group's key and in its block;
    // only the entry in 'when' has this form.
    expectRefusedAt(choosers, positionOf(choosers, "g5 = [", 1), "more than 4 groups choose the variants");

    std::string longLabel = generatedTool(1, 1, 0);
    // The 11 is the length of label = "G" with its quotes. A label of 1025 letters is one byte
    // over the limit, and the error points at its opening quote.
    longLabel.replace(longLabel.find("label = \"G\""), 11, "label = \"" + std::string(1025, 'x') + "\"");
    expectRefusedAt(longLabel, positionOf(longLabel, "\"xxx", 1), "'label' is longer than 1024 bytes");
}

TEST(ToolFile, InputsThatCouldExhaustTheReaderAreRefusedUpFront) {
    ToolFileError error;
    // The text is one long TOML comment, so nothing but its size can be the reason for the
    // refusal.
    EXPECT_FALSE(readToolText(std::string(kMaxToolFileBytes + 1, '#'), "huge.toml", error));
    // There is no line or column in this text, as the error is about the whole file.
    EXPECT_EQ(error.text(), "huge.toml: is larger than 1048576 bytes");

    // Each dot of a key nests one more table.
    std::string deep(kMaxToolFileBytes / 2, 'a');
    for (std::size_t i = 1; i < deep.size(); i += 2) deep[i] = '.';
    deep += " = 1\n";
    EXPECT_FALSE(readToolText("name = \"x\"\n" + deep, "deep.toml", error));
    EXPECT_EQ(error.line, 2);
    // Letters and dots alternate, so dot n stands in column 2n. Column 258 is the 129th dot, the
    // first after 128 that are taken. The line is 2 because the name comes before it.
    EXPECT_EQ(error.column, 2 * 128 + 2);
    EXPECT_NE(error.message.find("dots"), std::string::npos);
}

TEST(ToolFile, ReadsFromDiskAndSaysWhenItCannot) {
    // The files are written through this folder but read by their bare names, so it has to be the
    // current folder for as long as the test runs.
    AddonFolder folder;
    folder.write("sound.toml", kSound);
    ToolFileError error;
    EXPECT_TRUE(readToolFile("sound.toml", error)) << error.text();

    EXPECT_FALSE(readToolFile("missing.toml", error));
    // Only the start is compared, so the message may go on with more detail.
    EXPECT_EQ(error.text().rfind("missing.toml: not found", 0), 0u) << error.text();

    // A folder (or a pipe, or a device) is no tool file, and reading it must not wait or run on.
    std::filesystem::create_directory("folder.toml");
    // The same error object is used for every call here, so each refusal has to replace what the
    // one before left in it.
    EXPECT_FALSE(readToolFile("folder.toml", error));
    EXPECT_EQ(error.text(), "folder.toml: is not a regular file");

    folder.write("huge.toml", std::string(kMaxToolFileBytes + 1, '#'));
    EXPECT_FALSE(readToolFile("huge.toml", error));
    EXPECT_EQ(error.line, 0);
    EXPECT_NE(error.message.find("larger than"), std::string::npos);
}

#ifdef CHANGER_SOURCE_DIR
// The documented example is a tool the reader takes, with the variant the text says it picks.
TEST(ToolFile, DocumentedExampleReads) {
    // Opened as binary so that no line ends are translated on the way in. The search below needs a
    // plain line feed right after the opening fence.
    std::ifstream in(std::string(CHANGER_SOURCE_DIR) + "/docs/tool-file.md", std::ios::binary);
    ASSERT_TRUE(in) << "docs/tool-file.md not found";
    const std::string doc(std::istreambuf_iterator<char>(in), {});
    // The first block fenced as toml is taken as the example, so another one placed before it in
    // the document would be tested instead.
    const std::size_t start = doc.find("```toml\n");
    ASSERT_NE(start, std::string::npos);
    const std::size_t end = doc.find("```", start + 8);
    // The 8 is the length of the opening fence with its line end. The text handed on starts after
    // it and stops before the closing fence.
    const std::shared_ptr<const Tool> tool = readOrFail(doc.substr(start + 8, end - start - 8));
    ASSERT_TRUE(tool && tool->wholeFile);
    // The second option in both groups of the example; the document's own sentence has to be about
    // this same choice.
    const int raceAir[] = {2, 2};
    const Variant* chosen = chosenVariant(*tool->wholeFile, raceAir);
    ASSERT_TRUE(chosen);
    // The file that the example's variant picks must be the one its text names, in this very
    // wording. A change to the sentence or to the variants has to be made in both places.
    EXPECT_NE(doc.find("replaces `Car_sound.ini` by `" + std::string(chosen->file) + "`"), std::string::npos);
}
#endif

}  // namespace
}  // namespace changer::toolfile_test

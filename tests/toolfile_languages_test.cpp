// A tool file's texts in the players' languages: which entry a player reads, that keys and the
// window class stay the default language's, that describe writes every table back as written,
// and what the reader refuses in a table of languages or in [texts.LANG].
#include "toolfile.h"
#include "windowtexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace changer::toolfile_languages_test {
namespace {

// One group of two options; each case puts its own texts into it.
std::string toolText(const std::string& title, const std::string& amber, const std::string& more = "") {
    // Title and amber go in as raw TOML values, so a caller brings the quotes or the braces along:
    // "\"Truck\"" or a table of languages. The text in more lands after the keys of [[block]], so
    // it has to open a table of its own, such as [texts.fr]; a bare key there would belong to the
    // block.
    return "name = \"truck\"\nversion = \"2.1\"\ntitle = " + title +
           "\nbutton = \"Install\"\nwarning = \"Choose!\"\nsuccess = \"Done\"\n"
           "[settings]\nfile = 'Truck.ini'\nbackup = 'Truck-ini.bak'\n"
           "[[group]]\nkey = \"cab\"\nlabel = { en = \"Cab Lights\", de = \"Kabinenlicht\" }\nplaceholder = 'p\\c.bmp'\n"
           "[[group.option]]\nlabel = \"Off\"\nsnippet = 's\\off.txt'\npicture = 'p\\off.bmp'\n"
           "[[group.option]]\nlabel = " + amber + "\nsnippet = 's\\amber.txt'\npicture = 'p\\amber.bmp'\n"
           "description = { en = \"Warm light for night runs\", de = \"Warmes Licht für Nachtfahrten\" }\n"
           "[[block]]\nmarker = \"; cab\"\nlines = 2\ngroup = \"cab\"\n" + more;
}

// English stands first on purpose: the first entry is what a player without a fitting language
// reads, and the option's key "amber" is formed from it whatever language is shown.
const std::string kAmber = R"({ en = "Amber", de = "Bernstein", zh = "琥珀色" })";

struct ChosenCase {
    // Becomes the last part of the test's name, for which GoogleTest takes only letters and
    // digits, each name once in its suite.
    const char* name;
    std::string title;
    // The player's languages, the most wanted first; an empty list is a player who names none.
    std::vector<std::string> player;
    const char* title_shown;
    const char* amber_shown;
};

class ChosenLanguage : public testing::TestWithParam<ChosenCase> {};

TEST_P(ChosenLanguage, EachTextShowsTheEntryThatFitsThePlayer) {
    ToolFileError error;
    // The languages are handed to the reader, so the tool that comes back already holds one chosen
    // text in each field. The assertion below has to end the test on failure, as the lines after
    // it dereference the tool.
    const auto tool = readToolText(toolText(GetParam().title, kAmber), "truck.toml", error, GetParam().player);
    ASSERT_TRUE(tool) << error.text();
    EXPECT_STREQ(tool->window.title, GetParam().title_shown);
    EXPECT_STREQ(tool->groups[0].options[1].label, GetParam().amber_shown);
    // The command line's names and the window class stay the default language's.
    EXPECT_EQ(optionKey(tool->groups[0].options[1]), "amber");
    // The expected class follows the title's first entry as written, not the one shown. A title
    // that begins with { de must give "Lkw"; the other titles here start with English or are the
    // plain string, and give "Truck" even where the player reads "Lkw" or "卡车".
    EXPECT_STREQ(tool->window.className, std::string(GetParam().title).find("{ de") == 0 ? "Lkw" : "Truck");
}

// Each table falls back by itself. For a French player the title { de, en } gives its first entry
// "Lkw" while kAmber gives its own first entry "Amber", so one window may mix languages. With
// {"fr-FR", "de-DE"} nothing fits the first wish, and the second one finds "de" in both tables.
INSTANTIATE_TEST_SUITE_P(
    ToolFileLanguages, ChosenLanguage,
    testing::Values(
        ChosenCase{"AnExactTagIsTaken", R"({ en = "Truck", de = "Lkw" })", {"de"}, "Lkw", "Bernstein"},
        ChosenCase{"ARegionTakesItsLanguage", R"({ en = "Truck", de = "Lkw" })", {"de-AT"}, "Lkw", "Bernstein"},
        ChosenCase{"ChineseOfChinaTakesChinese", R"({ en = "Truck", zh = "卡车" })", {"zh-CN"}, "卡车", "琥珀色"},
        ChosenCase{"ALaterLanguageOfThePlayerServesWhenTheFirstIsMissing", R"({ en = "Truck", de = "Lkw" })",
                   {"fr-FR", "de-DE"}, "Lkw", "Bernstein"},
        ChosenCase{"NoFittingLanguageTakesTheFirstAsWritten", R"({ de = "Lkw", en = "Truck" })", {"fr"}, "Lkw", "Amber"},
        ChosenCase{"NoPlayerLanguageTakesTheFirstAsWritten", R"({ de = "Lkw", en = "Truck" })", {}, "Lkw", "Amber"},
        ChosenCase{"APlainStringIsEveryLanguages", R"("Truck")", {"de"}, "Truck", "Bernstein"}),
    [](const testing::TestParamInfo<ChosenCase>& info) { return info.param.name; });

// describe writes each table back in the order written, and reading that back in another
// language is the same tool in every entry.
TEST(ToolFileLanguages, DescribeWritesEveryLanguageBackInItsOrder) {
    ToolFileError error;
    // The text for change needs all of {group}, {before} and {after}, or the reader would refuse
    // the file before anything could be described.
    const std::string windowTexts = "[texts.fr]\nundo = \"Annuler\"\nchange = \"{group} : de {before} à {after}\"\n";
    // The title has no German entry, so this player sees "Vrachtwagen", the first one, next to the
    // German label "Bernstein". Both ways of choosing thus go through the round trip.
    const auto tool = readToolText(toolText(R"({ nl = "Vrachtwagen", en = "Truck" })", kAmber, windowTexts),
                                   "truck.toml", error, {"de"});
    ASSERT_TRUE(tool) << error.text();
    // describeTool gets no list of languages, so the tool itself has to carry the entries that
    // were not chosen; otherwise only the German texts could be written.
    const std::string described = describeTool(*tool);
    for (const char* line : {R"(title = { nl = "Vrachtwagen", en = "Truck" })", R"(label = { en = "Amber", de = "Bernstein", zh = "琥珀色" })",
                             R"(description = { en = "Warm light for night runs", de = "Warmes Licht für Nachtfahrten" })",
                             "version = \"2.1\"", "[texts.fr]\nundo = \"Annuler\"\n"})
        EXPECT_NE(described.find(line), std::string::npos) << line << "\n" << described;
    // A class equal to the title's first entry is left out, because the reader derives it from
    // there again.
    EXPECT_EQ(described.find("class ="), std::string::npos) << "the class is the default title's\n" << described;
    // Read for the same player as before, since sameTool also compares the texts shown and not
    // just the tables behind them.
    const auto again = readToolText(described, "described.toml", error, {"de"});
    ASSERT_TRUE(again) << error.text() << "\n" << described;
    std::string difference;
    EXPECT_TRUE(sameTool(*tool, *again, difference)) << difference;
    // The same text read for a Chinese player shows "琥珀色" where the first tool shows "Bernstein",
    // and that alone has to make the two tools differ.
    const auto chinese = readToolText(described, "described.toml", error, {"zh"});
    ASSERT_TRUE(chinese);
    EXPECT_FALSE(sameTool(*tool, *chinese, difference)) << "the texts shown differ";
    EXPECT_STREQ(again->version, "2.1");
    EXPECT_STREQ(again->groups[0].options[1].description, "Warmes Licht für Nachtfahrten");
    // An option without a description holds a null pointer, not an empty string, so code that
    // shows it must test for null first.
    EXPECT_EQ(again->groups[0].options[0].description, nullptr);
}

// The text in amber replaces the second option's label and more follows the block; a case breaks
// one of the two and leaves the other valid, so that only one fault can be reported.
struct FaultCase {
    const char* name;
    std::string amber;
    std::string more;
    const char* message;
};

class LanguageFault : public testing::TestWithParam<FaultCase> {};

TEST_P(LanguageFault, IsRefusedWithItsPosition) {
    ToolFileError error;
    EXPECT_FALSE(readToolText(toolText("\"Truck\"", GetParam().amber, GetParam().more), "truck.toml", error));
    // The whole message is compared, so any rewording in the reader has to be repeated in the
    // cases below.
    EXPECT_EQ(error.message, GetParam().message);
    EXPECT_GT(error.line, 0);
}

// Tags are compared without regard to case, so "de" and "DE" clash, and the message quotes the
// second spelling. Placeholders are measured against the window's own text: change lacks {before}
// in one case, and undo, whose own text has none, may not bring in {group}.
INSTANTIATE_TEST_SUITE_P(
    ToolFileLanguages, LanguageFault,
    testing::Values(
        FaultCase{"ANameThatIsNoTag", R"({ english = "Amber" })", "",
                  "'english' in 'label' is no language tag (such as en, de-AT or zh-Hans)"},
        FaultCase{"ATagTwiceInAnotherCase", R"({ de = "Bernstein", DE = "Amber" })", "",
                  "'label' gives the language 'DE' twice"},
        FaultCase{"ATableOfNoLanguage", "{}", "", "'label' gives no language"},
        FaultCase{"AnEntryThatIsNoString", R"({ en = 3 })", "", "'label.en' must be a string, not an integer"},
        FaultCase{"AnEntryWithALineBreak", R"({ en = "Am\nber" })", "", "'label.en' holds a control character"},
        FaultCase{"ATextThatIsANumber", "7", "", "'label' must be a string or a table of languages, not an integer"},
        FaultCase{"AWindowTextOfNoKnownKey", "\"Amber\"", "[texts.fr]\nundoo = \"Annuler\"\n",
                  "unknown key 'undoo' in [texts.fr]; did you mean 'undo'?"},
        // Said before the tool file is read, so a tool file cannot reword it.
        FaultCase{"AStartBoxTextThatOnlyTheProgramHas", "\"Amber\"", "[texts.fr]\ntell-author = \"Dites-le\"\n",
                  "unknown key 'tell-author' in [texts.fr]"},
        FaultCase{"AWindowTextWithoutThePlaceholdersItNeeds", "\"Amber\"", "[texts.fr]\nchange = \"{group}: {after}\"\n",
                  "'change' in [texts.fr] must hold {after}, {before}, {group} and no other {name}, as the window's own text does"},
        FaultCase{"AWindowTextWithAPlaceholderOfItsOwn", "\"Amber\"", "[texts.fr]\nundo = \"Annuler {group}\"\n",
                  "'undo' in [texts.fr] must hold no {name}, as the window's own text does"},
        FaultCase{"AWindowLanguageThatIsNoTable", "\"Amber\"", "[texts]\nfr = \"Annuler\"\n",
                  "[texts.fr] must be a table of the window's texts, not a string"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

struct FitCase {
    const char* name;
    const char* tag;
    const char* wanted;
    // The expected rank: higher serves the player better, and 0 means the tag does not serve at
    // all.
    int fit;
};

class TagFit : public testing::TestWithParam<FitCase> {};

TEST_P(TagFit, RanksHowWellATagServesAPlayer) {
    // The order of the arguments matters, the entry's tag first and the player's wish second: "de"
    // for a wish of "de-AT" ranks 2, but "de-DE" for a wish of "de" only 1.
    EXPECT_EQ(languageFit(GetParam().tag, GetParam().wanted), GetParam().fit);
}

INSTANTIATE_TEST_SUITE_P(ToolFileLanguages, TagFit,
                         testing::Values(FitCase{"TheSameTagInAnyCaseAndSeparator", "zh-Hans", "ZH_hans", 3},
                                         FitCase{"TheLanguageOfTheRegion", "de", "de-AT", 2},
                                         FitCase{"AnotherRegionOfTheLanguage", "de-DE", "de-CH", 1},
                                         FitCase{"ARegionForTheLanguageAlone", "de-DE", "de", 1},
                                         FitCase{"AnotherLanguage", "de", "da", 0},
                                         FitCase{"ALanguageThatOnlyStartsAlike", "de", "dex", 0}),
                         [](const testing::TestParamInfo<FitCase>& info) { return info.param.name; });

struct LocaleCase {
    const char* name;
    const char* locale;
    // The expected tag; an empty one means that the locale names no language.
    const char* tag;
};

class LocaleTag : public testing::TestWithParam<LocaleCase> {};

// For "de_DE.UTF-8@euro" the codeset and the modifier go and the underscore becomes a hyphen,
// which leaves "de-DE", the form the tags of a tool file have.
TEST_P(LocaleTag, IsTheLanguageOfALocaleName) { EXPECT_EQ(localeLanguage(GetParam().locale), GetParam().tag); }

INSTANTIATE_TEST_SUITE_P(ToolFileLanguages, LocaleTag,
                         testing::Values(LocaleCase{"WithCodesetAndModifier", "de_DE.UTF-8@euro", "de-DE"},
                                         LocaleCase{"LanguageAlone", "zh", "zh"},
                                         LocaleCase{"TheCLocaleIsNone", "C.UTF-8", ""},
                                         LocaleCase{"PosixIsNone", "POSIX", ""},
                                         LocaleCase{"NoLanguageIsNone", "12_34", ""}),
                         [](const testing::TestParamInfo<LocaleCase>& info) { return info.param.name; });

// The window's own texts: a tool file's language first, the catalogue's next, the tool's own
// default language before English.
struct WordsCase {
    const char* name;
    std::string title;
    std::string more;
    std::vector<std::string> player;
    const char* undo;
    const char* change;
};

class WindowWords : public testing::TestWithParam<WordsCase> {};

TEST_P(WindowWords, ComeInTheLanguageThatFitsThePlayer) {
    ToolFileError error;
    // No player is given here; the languages go to WindowTexts instead, which makes the choice for
    // the window's own words.
    const auto tool = readToolText(toolText(GetParam().title, kAmber, GetParam().more), "truck.toml", error);
    ASSERT_TRUE(tool) << error.text();
    const WindowTexts texts(*tool, GetParam().player);
    EXPECT_EQ(texts(WindowText::Undo), GetParam().undo);
    // The value for before is itself "{after}", to show that a filled-in value is not searched for
    // placeholders again. If it were, the English line would read "Cab: from Amber to Amber".
    EXPECT_EQ(texts(WindowText::Change, {{"group", "Cab"}, {"before", "{after}"}, {"after", "Amber"}}), GetParam().change);
}

const char* const kFrench = "[texts.fr]\nundo = \"Annuler\"\nchange = \"{group} : de {before} à {after}\"\n";

// The choice is made text by text: a German table with only undo changes that one, and change
// still comes from the catalogue. For the Japanese player the title { de, en } makes German the
// default although the option's label starts with English. A plain title names no language, so
// English follows, and the French table is not used just because it is there.
INSTANTIATE_TEST_SUITE_P(
    ToolFileLanguages, WindowWords,
    testing::Values(
        WordsCase{"TheCatalogueHasGerman", "\"Truck\"", "", {"de-AT"}, "Letzte Installation rückgängig", "Cab: von {after} zu Amber"},
        WordsCase{"TheToolFileAddsFrench", "\"Truck\"", kFrench, {"fr-CA"}, "Annuler", "Cab : de {after} à Amber"},
        WordsCase{"TheToolFileRewordsGerman", "\"Truck\"", "[texts.de]\nundo = \"Zurück\"\n", {"de"}, "Zurück",
                  "Cab: von {after} zu Amber"},
        WordsCase{"AnotherLanguageTakesTheToolsDefault", R"({ de = "Lkw", en = "Truck" })", "", {"ja"},
                  "Letzte Installation rückgängig", "Cab: von {after} zu Amber"},
        WordsCase{"EnglishWhenNothingElseFits", "\"Truck\"", kFrench, {"ja"}, "Undo the last install", "Cab: from {after} to Amber"}),
    [](const testing::TestParamInfo<WordsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace changer::toolfile_languages_test

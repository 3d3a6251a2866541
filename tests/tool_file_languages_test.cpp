// changer over a tool file in several languages: `list` and `status` in the player's language
// (LC_ALL, LC_MESSAGES, LANG) with the descriptions and the add-on's version, and `check`
// naming each text a language of the tool is missing from, and the window's texts a language
// needs.
#include "fixture.h"
#include "run_in.h"
#include "test_tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace changer::tool_file_languages_test {
namespace {

using testing_support::AddonFolder;
using testing_support::runIn;

#ifndef _WIN32
// The player's locale for one test; the variables as they were afterwards. (On Windows changer
// takes the user interface's languages, which the window tests set.)
class Locale {
public:
    // Clears all three variables first, so the machine's own locale cannot decide a case; a null
    // argument leaves its variable unset. Each old value is copied into a string, since the
    // pointer from getenv may not outlive a later setenv.
    Locale(const char* lcAll, const char* lang) {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        if (lcAll) setenv("LC_ALL", lcAll, 1);
        if (lang) setenv("LANG", lang, 1);
    }
    // A variable that was not set before is unset again, not set to an empty string. This runs at
    // the end of the scope, also when an expectation has failed.
    ~Locale() {
        for (std::size_t i = 0; i < saved_.size(); ++i)
            saved_[i] ? setenv(kNames[i], saved_[i]->c_str(), 1) : unsetenv(kNames[i]);
    }

private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // Runs parallel to kNames: entry i is the old value of kNames[i], and nullopt means it was not
    // set.
    std::vector<std::optional<std::string>> saved_;
};
#endif

// The tests' sound tool with every text in English and German ("Engine" and "Engine (de)"),
// but for the lines `plain` names, and `more` after the name.
std::string translated(const std::string& plain = "", const std::string& extra = "", const std::string& more = "") {
    // Matches a whole line with one double-quoted text, so keys outside the list, and texts in
    // single quotes, pass through as they are. The raw string needs its own delimiter because the
    // pattern itself contains a parenthesis followed by a quote.
    static const std::regex text(R"re(^(title|button|warning|success|label) = "([^"]*)"$)re");
    std::string out, line;
    std::istringstream in(testing_support::soundToolText());
    while (std::getline(in, line)) {
        // `plain` must equal the entire line. Otherwise label = "Low" becomes label = { en =
        // "Low", de = "Low (de)" }, with `extra` placed before the closing brace, so it has to
        // begin with a comma.
        if ((plain.empty() || line != plain) && std::regex_match(line, text))
            line = std::regex_replace(line, text, "$1 = { en = \"$2\", de = \"$2 (de)\"" + extra + " }");
        out += line + "\n";
        // Put right after the name, `more` belongs to the same TOML table; at the end of the file
        // its keys would fall into whichever table was opened last.
        if (line.rfind("name = ", 0) == 0) out += more;
    }
    return out;
}

// The line `text` stands on in `file`, from 1.
std::size_t lineOf(const std::string& file, const std::string& text) {
    const std::size_t at = file.find(text);
    // Counts the line feeds before the match: text on the third line has two before it, which
    // gives 3.
    return static_cast<std::size_t>(std::count(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
}

struct CheckCase {
    const char* name;
    std::string toml;
    // Compared as a whole, with line numbers and order; empty means that check must give no note
    // on the tool file.
    std::string notes;  // the language notes check gives, in its words
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// One label stays a plain string while the other texts become tables. The line number is searched
// in the finished text, so it follows changes to the sound tool.
CheckCase plainLabel() {
    const std::string toml = translated("label = \"Low\"");
    return {"APlainTextAmongTranslatedOnesIsNamed", toml,
            "sound.toml:" + std::to_string(lineOf(toml, "label = \"Low\"")) +
                ": note: the label of option 'low' in group 'horn' has no 'de', which other texts of the tool have: a player of "
                "de reads it as written\n"};
}

// Takes the German entry out of one table. Unlike a plain text, the label still has an 'en' entry,
// and the note names that as what the player reads. The line is looked up after the replacement,
// since the search text exists only from then on.
CheckCase missingEntry() {
    std::string toml = translated();
    const std::string rally = "label = { en = \"Rally\", de = \"Rally (de)\" }";
    toml.replace(toml.find(rally), rally.size(), "label = { en = \"Rally\" }");
    return {"ATableWithoutALanguageOfTheOthersIsNamed", toml,
            "sound.toml:" + std::to_string(lineOf(toml, "label = { en = \"Rally\" }")) +
                ": note: the label of option 'rally' in group 'engine' has no 'de', which other texts of the tool have: a player "
                "of de reads its 'en' text\n"};
}

// Gives the tool's translated texts a zh entry, so what is left to note is the window's own texts.
// With none given the note points to the first title, otherwise to the [texts.zh] table. The
// counts add up to 40: four named and 36 more; once 'undo' is given, four named and 35 more make
// 39. That table has its own header, so it can simply be appended.
CheckCase chinese(const std::string& windowTexts, const std::string& said) {
    const std::string toml = translated("", ", zh = \"中文\"") + windowTexts;
    const std::size_t line = windowTexts.empty() ? lineOf(toml, "title = ") : lineOf(toml, "[texts.zh]");
    return {windowTexts.empty() ? "ALanguageTheProgramLacksNeedsItsWindowTexts" : "WindowTextsGivenInPartAreNamed", toml,
            said.empty() ? "" : "sound.toml:" + std::to_string(line) + ": note: the window's own texts in zh lack " + said +
                                    " (of 40; the program has them in English and German): add them under [texts.zh], or a "
                                    "player of zh reads them in English\n"};
}

class ToolFileLanguagesCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(ToolFileLanguagesCheck, NamesWhatAPlayerOfALanguageReadsInAnother) {
    AddonFolder folder;
    folder.writeAddon({&testing_support::soundTool()});
    folder.writePictures({&testing_support::soundTool()});
    // The add-on and its pictures are complete, so the tool file's languages are all that differs
    // between the cases.
    folder.write("sound.toml", GetParam().toml);
    const testing_support::RunResult result = runIn({"--tool", "sound.toml", "check"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;  // notes: what players read, not what installs do
    std::string notes, line;
    std::istringstream lines(result.out);
    while (std::getline(lines, line))
        if (line.rfind("sound.toml:", 0) == 0) notes += line + "\n";
    EXPECT_EQ(notes, GetParam().notes) << result.out;
}

// The first case is the control: with both languages everywhere there is no note, so the notes in
// the other cases come from the one thing each of them changes.
INSTANTIATE_TEST_SUITE_P(
    ToolFileLanguages, ToolFileLanguagesCheck,
    testing::Values(CheckCase{"EveryTextInEveryLanguageIsNoNote", translated(), ""}, plainLabel(), missingEntry(),
                    chinese("", "'undo', 'shipped', 'no-option', 'changed-by-hand' and 36 more"),
                    chinese("[texts.zh]\nundo = \"撤销上次安装\"\n", "'shipped', 'no-option', 'changed-by-hand', 'cannot-be-read' and 35 more")),
    [](const testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

#ifndef _WIN32
struct LocaleCase {
    const char* name;
    // Null here or in lang means that the variable is unset for the case.
    const char* lcAll;
    const char* lang;
    const char* engine;  // the engine group's label as list shows it
};

class ToolFilePlayerLanguage : public testing::TestWithParam<LocaleCase> {};

TEST_P(ToolFilePlayerLanguage, ListAndStatusSpeakIt) {
    AddonFolder folder;
    folder.writeAddon({&testing_support::soundTool()});
    std::string toml = translated("", "", "version = \"1.4.2\"\n");
    const std::string sport = "picture = 'snd\\engine\\sport.bmp'\n";
    // The description goes directly below the sport option's picture line, which keeps it in that
    // option's table.
    toml.replace(toml.find(sport), sport.size(), sport + "description = { en = \"Louder, from 4000 rpm\", de = \"Lauter, ab 4000/min\" }\n");
    folder.write("sound.toml", toml);
    // Must be a named object that lives to the end of the test: a temporary would put the old
    // variables back before the first command runs.
    const Locale locale(GetParam().lcAll, GetParam().lang);
    // The expected label also decides the language of the title and the description, so a case
    // states its language once.
    const bool german = std::string(GetParam().engine).find("(de)") != std::string::npos;

    const testing_support::RunResult list = runIn({"--tool", "sound.toml", "list"});
    EXPECT_NE(list.out.find("sound  (Sound Changer" + std::string(german ? " (de)" : "") + "), version 1.4.2\n"), std::string::npos) << list.out;
    // The colon matters: "Engine:" does not occur in "Engine (de):", so German output cannot pass
    // for English.
    EXPECT_NE(list.out.find(std::string(GetParam().engine) + ":"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(german ? "Lauter, ab 4000/min" : "Louder, from 4000 rpm"), std::string::npos) << list.out;
    const testing_support::RunResult json = runIn({"--tool", "sound.toml", "list", "--json"});
    // The JSON holds one string in the player's language, not the table of languages from the tool
    // file.
    EXPECT_NE(json.out.find(german ? "\"description\": \"Lauter, ab 4000/min\"" : "\"description\": \"Louder, from 4000 rpm\""),
              std::string::npos) << json.out;
    // Keys stay the default language's, whatever the player reads.
    EXPECT_EQ(runIn({"--tool", "sound.toml", "sound", "engine=sport", "horn=high", "--quiet"}).status, 0);

    const testing_support::RunResult status = runIn({"--tool", "sound.toml", "status"});
    // rfind from position 0 succeeds only at the very start, so the version has to be the first
    // line.
    EXPECT_EQ(status.out.rfind("sound: version 1.4.2\n", 0), 0u) << status.out;
    const testing_support::RunResult statusJson = runIn({"--tool", "sound.toml", "status", "--json"});
    // Pins the indentation and the order of the keys too, not just the values.
    EXPECT_NE(statusJson.out.find("\"tools\": [\n    {\n      \"name\": \"sound\",\n      \"version\": \"1.4.2\""), std::string::npos)
        << statusJson.out;
}

// The last three cases read English for different reasons: LC_ALL outranks a German LANG, the tool
// has no French and falls back to its first language, and the C locale names no language at all.
INSTANTIATE_TEST_SUITE_P(ToolFileLanguages, ToolFilePlayerLanguage,
                         testing::Values(LocaleCase{"LangOfGermany", nullptr, "de_DE.UTF-8", "Engine (de)"},
                                         LocaleCase{"LcAllOverLang", "en_GB.UTF-8", "de_DE.UTF-8", "Engine"},
                                         LocaleCase{"AnotherLanguageReadsTheFirst", nullptr, "fr_FR.UTF-8", "Engine"},
                                         LocaleCase{"TheCLocaleReadsTheFirst", "C", nullptr, "Engine"}),
                         [](const testing::TestParamInfo<LocaleCase>& info) { return info.param.name; });
#endif

}  // namespace
}  // namespace changer::tool_file_languages_test

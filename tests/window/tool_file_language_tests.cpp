// The window a tool file makes speaks its player's language, the system's: a German tool file and
// a Chinese one, each under the language of the run. scripts/window-tests runs these once in
// English and again with LANG in German and in Chinese (WINDOW_TESTS_LANGUAGE says which), since
// Wine takes a program's user interface language from the locale it starts in. Each case pins the
// window's title with the add-on's version, the labels, its own words (buttons, notes, the
// install's question), the success text, and an option's description under its picture while the
// keyboard is on it; the install it makes by keyboard is the one changer makes by the keys. The
// boxes shown instead of the window speak it too: before a tool file is read in the program's own
// languages, after in the tool's.
#include "addon.h"
#include "controlids.h"
#include "tool_file_addon.h"
#include "tool_file_driving.h"
#include "tool_window.h"
#include "toolfile.h"
#include "widetext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace window_test {
namespace {

using namespace changer::toolwindow;

const ToolShape kLanguagesShape{"languages", 2, 2, LabelKind::Short, 80, 60};

// The run's language: the system's, as Wine took it from LANG.
std::string runLanguage() {
    const char* language = std::getenv("WINDOW_TESTS_LANGUAGE");
    return language && *language ? language : "en";
}

struct Texts {
    std::string title, group, option, undo, note, question, success;
};

struct LanguageCase {
    const char* name;
    const char* system;      // the run's language that the case is for
    const char* toolFile;    // "de": texts in English and German; "zh": in English and Chinese, with [texts.zh]
    Texts shown;
};

void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.name; }

// The generated tool's texts as tables: its default English, and German or Chinese.
std::string translatedToolFile(std::string toml, const std::string& language) {
    const bool de = language == "de";
    const auto replace = [&](const std::string& from, const std::string& to) {
        for (std::size_t at = toml.find(from); at != std::string::npos; at = toml.find(from, at + to.size()))
            toml.replace(at, from.size(), to);
    };
    const auto table = [&](const std::string& english, const std::string& other) {
        return "{ en = \"" + english + "\", " + language + " = \"" + other + "\" }";
    };
    replace("title = \"Truck Changer\"", "version = \"1.0\"\ntitle = " + table("Truck Changer", de ? "Lkw-Umbau" : "卡车改装"));
    replace("button = \"Install\"", "button = " + table("Install", de ? "Installieren" : "安装"));
    replace("success = \"Truck parts installed\"", "success = " + table("Truck parts installed", de ? "Lkw-Teile installiert" : "卡车部件已安装"));
    for (int n = 1; n <= 2; ++n) {
        const std::string number = std::to_string(n);
        replace("label = \"Group " + number + "\"", "label = " + table("Group " + number, (de ? "Gruppe " : "第") + number + (de ? "" : "组")));
        replace("label = \"Option " + number + "\"", "label = " + table("Option " + number, (de ? "Wahl " : "选项") + number));
    }
    // The second option of the first group says what it is.
    replace("picture = 'pics\\g0o1.bmp'\n", "picture = 'pics\\g0o1.bmp'\ndescription = " +
                                                table("Lights for night runs", de ? "Licht für Nachtfahrten" : "夜间行车灯") + "\n");
    if (!de)
        toml += "\n[texts.zh]\nundo = \"撤销上次安装\"\nshipped = \"恢复出厂状态\"\nno-option = \"无选项\"\n"
                "title-version = \"{title}，版本 {version}\"\nchanges = \"以下组将更改：\"\n"
                "change = \"{group}：从 {before} 改为 {after}\"\nwritten = \"将写入以下文件：\"\ninstall-now = \"现在安装吗？\"\n";
    return toml;
}

std::string textOf(HWND control) {
    wchar_t text[1024];
    const int n = GetWindowTextW(control, text, 1024);
    std::string utf8 = changer::utf8(std::wstring(text, static_cast<std::size_t>(std::max(n, 0))));
    // The access keys the window adds.
    std::string shown;
    for (std::size_t i = 0; i < utf8.size(); ++i)
        if (utf8[i] != '&' || (i + 1 < utf8.size() && utf8[i + 1] == '&' && ++i)) shown += utf8[i];
    return shown;
}

// How much of the foot of a panel is drawn in the text's colour: a description under the picture.
int textPixelsAtFoot(const ToolWindow& window, int panel) {
    const RECT r = rectIn(viewControl(window, panel), window.main());
    const ToolWindow::Capture shot = window.capture();
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    int count = 0;
    for (int y = r.bottom - (r.bottom - r.top) / 5; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (x >= 0 && y >= 0 && x < shot.width && y < shot.height && shot.at(x, y) == text) ++count;
    return count;
}

class PlayersLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(PlayersLanguage, TheWindowSpeaksItAndInstallsByKeyboardAsChangerDoes) {
    const LanguageCase& c = GetParam();
    // What Wine made of LANG: the user interface language the window reads.
    const LANGID system = GetUserDefaultUILanguage();
    const LANGID wanted = runLanguage() == "de" ? LANG_GERMAN : runLanguage() == "zh" ? LANG_CHINESE : LANG_ENGLISH;
    ASSERT_EQ(PRIMARYLANGID(system), wanted) << "the run's system language is not " << runLanguage();

    ScratchFolder folder(std::string("language-") + c.toolFile), twin(std::string("language-twin-") + c.toolFile);
    const auto generated = writeToolAddon(folder.path(), kLanguagesShape);
    writeToolAddon(twin.path(), kLanguagesShape);
    const std::string toml = translatedToolFile(generated->toml, c.toolFile);
    for (const fs::path& f : {folder.path(), twin.path()}) std::ofstream(f / "truck.toml", std::ios::binary) << toml;

    ToolWindow window(generated->toolCase, folder.path());
    waitUntilIdle(window);
    EXPECT_EQ(textOf(window.main()), c.shown.title);
    EXPECT_EQ(textOf(viewControl(window, boxId(0))), c.shown.group);
    EXPECT_EQ(textOf(viewControl(window, radioId(0, 0))), c.shown.option);
    EXPECT_EQ(textOf(window.control(kUndoId)), c.shown.undo);
    EXPECT_EQ(textOf(viewControl(window, noteId(0))), c.shown.note);

    // The keyboard on the first option, which has no description, then on the second, which has.
    pressKey(window, VK_SPACE);
    const int without = textPixelsAtFoot(window, panelId(0));
    pressKey(window, VK_DOWN);
    // Painted once the window has nothing else to do; a failing run ends after the patience.
    int with = 0;
    for (DWORD waited = 0; (with = textPixelsAtFoot(window, panelId(0))) <= without + 10 && waited < kPatience; waited += 50)
        Sleep(50);
    EXPECT_GT(with, without + 10) << "no description under the picture";
    pressKey(window, VK_TAB);
    pressKey(window, VK_SPACE);

    pressKey(window, VK_RETURN);
    const Box question = window.waitForBox();
    EXPECT_EQ(question.text.substr(0, std::string(c.shown.question).size()), c.shown.question);
    window.answer(question);
    const Box done = window.waitForBox();
    EXPECT_EQ(done.text, c.shown.success);
    window.answer(done);
    EXPECT_EQ(window.waitForExit(), std::optional<DWORD>(0));
    // The keys stay the default language's, whichever the window showed.
    EXPECT_EQ(runProgram(kChangerExe, "--tool truck.toml truck g0=o1 g1=o0", twin.path()), 0);
    EXPECT_EQ(differences(snapshot(twin.path()), snapshot(folder.path())), std::vector<std::string>{});
}

const Texts kEnglish{"Truck Changer, version 1.0", "Group 1", "Option 1", "Undo the last install", "no option",
                     "These groups change:\n    Group 1: from no option to Option 2", "Truck parts installed"};

const LanguageCase kCases[] = {
    {"GermanToolInEnglish", "en", "de", kEnglish},
    {"ChineseToolInEnglish", "en", "zh", kEnglish},
    {"GermanToolInGerman", "de", "de",
     {"Lkw-Umbau, Version 1.0", "Gruppe 1", "Wahl 1", "Letzte Installation rückgängig", "keine Option",
      "Diese Gruppen ändern sich:\n    Gruppe 1: von keine Option zu Wahl 2", "Lkw-Teile installiert"}},
    // The tool's texts in its first language, the window's own in the program's German.
    {"ChineseToolInGerman", "de", "zh",
     {"Truck Changer, Version 1.0", "Group 1", "Option 1", "Letzte Installation rückgängig", "keine Option",
      "Diese Gruppen ändern sich:\n    Group 1: von keine Option zu Option 2", "Truck parts installed"}},
    {"ChineseToolInChinese", "zh", "zh",
     {"卡车改装，版本 1.0", "第1组", "选项1", "撤销上次安装", "无选项", "以下组将更改：\n    第1组：从 无选项 改为 选项2", "卡车部件已安装"}},
    // No Chinese in the tool: its first language, English, with the program's English.
    {"GermanToolInChinese", "zh", "de", kEnglish},
};

// The cases for the run's language, of a table whose cases say theirs in `system`.
template <typename Case, std::size_t N>
std::vector<Case> casesOfThisRun(const Case (&table)[N]) {
    std::vector<Case> cases;
    for (const Case& c : table)
        if (runLanguage() == c.system) cases.push_back(c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(ToolFiles, PlayersLanguage, ::testing::ValuesIn(casesOfThisRun(kCases)),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) { return info.param.name; });

// ---- The box instead of the window ------------------------------------------------------------

struct BoxStart {
    std::string exe, arguments;
    fs::path folder;         // where it starts
    std::string authorForm;  // the tool file's fault as the reader gives it, kept whatever the language; "" if none
};

struct StartBoxCase {
    const char* name;
    const char* system;
    std::function<BoxStart(const fs::path& scratch)> make;  // lays out `scratch`
    std::vector<std::string> said;                          // the box's words, in this order, from its start
};

void PrintTo(const StartBoxCase& c, std::ostream* out) { *out << c.name; }

class StartBoxInPlayersLanguage : public ::testing::TestWithParam<StartBoxCase> {};

TEST_P(StartBoxInPlayersLanguage, SaysWhyInItAndWritesNothing) {
    const StartBoxCase& c = GetParam();
    ASSERT_EQ(PRIMARYLANGID(GetUserDefaultUILanguage()),
              runLanguage() == "de" ? LANG_GERMAN : runLanguage() == "zh" ? LANG_CHINESE : LANG_ENGLISH);
    ScratchFolder scratch(c.name);
    const BoxStart start = c.make(scratch.path());
    const Snapshot before = snapshot(scratch.path());
    const StartBox shown = startAndReadBox(start.exe, start.arguments, start.folder);
    std::vector<std::string> said = c.said;
    if (!start.authorForm.empty()) said.push_back(start.authorForm);
    std::size_t at = 0;
    for (const std::string& words : said) {
        const std::size_t found = shown.text.find(words, at);
        EXPECT_TRUE(found != std::string::npos && (at > 0 || found == 0)) << "\"" << words << "\" in " << shown.text;
        if (found != std::string::npos) at = found + words.size();
    }
    EXPECT_EQ(missingGlyphs(shown.text), L"");
    EXPECT_FALSE(shown.window);
    EXPECT_EQ(shown.exitCode, 1u);
    EXPECT_EQ(differences(before, snapshot(scratch.path())), std::vector<std::string>{});
}

BoxStart namedButMissing(const fs::path& scratch) {
    fs::create_directories(scratch);
    return {kChangerWindowExe, "--tool other.toml", scratch, ""};
}

BoxStart faulty(const fs::path& scratch) {
    writeToolAddon(scratch, kLanguagesShape);
    const std::string toml = "name = \"truck\"\ntitel = \"x\"\n";
    std::ofstream(scratch / "broken.toml", std::ios::binary) << toml;
    changer::ToolFileError error;
    changer::readToolText(toml, "broken.toml", error);
    return {kChangerWindowExe, "--tool broken.toml", scratch, error.text()};
}

BoxStart fromAnotherFolder(const fs::path& scratch) {
    writeToolAddon(scratch / "addon", kLanguagesShape);
    fs::create_directories(scratch / "elsewhere");
    return {(scratch / "addon" / "truck.exe").string(), "", scratch / "elsewhere", ""};
}

const std::vector<std::string> kNamedInEnglish{"The tool's file other.toml, named by --tool, is not there. Nothing was changed."};

const StartBoxCase kBoxCases[] = {
    {"MissingToolFileInEnglish", "en", namedButMissing, kNamedInEnglish},
    {"MissingToolFileInGerman", "de", namedButMissing,
     {"Die Datei des Werkzeugs other.toml, mit --tool genannt, ist nicht da. Es wurde nichts geändert."}},
    // The program has no Chinese, and no tool file has been read that might.
    {"MissingToolFileInChineseIsEnglish", "zh", namedButMissing, kNamedInEnglish},
    {"FaultyToolFileInGermanKeepsTheAuthorsForm", "de", faulty,
     {"Die Datei dieses Werkzeugs, broken.toml, hat einen Fehler in Zeile 2, Spalte 1: ", "Es wurde nichts geändert.",
      "\n\nSagen Sie es dem Autor des Add-ons, der es so findet:\n    "}},
    {"FromAnotherFolderInGerman", "de", fromAnotherFolder,
     {"Dieses Werkzeug arbeitet mit dem Add-on in dem Ordner, in dem es gestartet wird, und Truck.ini ist nicht in ",
      "elsewhere, dem Ordner, in dem es gestartet wurde. Es wurde nichts geändert.",
      "\n\nStarten Sie es aus dem Ordner des Add-ons, dem, der Truck.ini enthält"}},
};

INSTANTIATE_TEST_SUITE_P(Starts, StartBoxInPlayersLanguage, ::testing::ValuesIn(casesOfThisRun(kBoxCases)),
                         [](const ::testing::TestParamInfo<StartBoxCase>& info) { return info.param.name; });

}  // namespace
}  // namespace window_test

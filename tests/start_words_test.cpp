// What changerwindow says instead of its window when it cannot work: the add-on is not in its
// folder, or the tool's file is missing or has a fault; in English and German, the box after the
// tool file is read in the tool's own texts. Outside the window, where Wine is not needed.
#include "startwords.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace changer::start_words_test {
namespace {

using toolwindow::LookedFor;

// A tool with no groups and no blocks, because the texts under test need none: of everything set
// here, only the settings file's name, Truck.ini, appears in the expected words. The values are
// matched to the members by position, so a member added in the middle of Tool or of its nested
// types shifts those after it. The languages pointer is not given here and keeps its default.
const Tool kTruck = {"truck", {"TruckWindow", "Truck", {}, "Install", {}, "Choose first.", "Installed."},
                     Span<Group>(nullptr, 0), {"Truck.ini", "Truck-ini.bak", Span<BlockSpec>(nullptr, 0)}, nullptr};

// The truck with a tool file's own words for the box said once it is read, in German and Chinese.
const ToolLanguages kReworded = {"truck.toml", {},
                                 {{"de", 1, 1, {{"not-here", "{file} fehlt in {folder}."}}},
                                  {"zh", 1, 1, {{"not-here", "{folder} 中没有 {file}。"}, {"nothing-changed", "未作任何更改。"},
                                                {"start-from-addon", "请从包含 {file} 的文件夹启动。"}}}}};
// Built by a lambda that is called on the spot, so that the finished tool can be const. It reads
// kTruck and must therefore stay below it: objects at namespace scope in one source file are
// initialised in the order of their definitions.
const Tool kRewordedTruck = [] {
    // A copy that differs from kTruck in its languages alone, so any difference between the two
    // tools' texts comes from the rewording.
    Tool tool = kTruck;
    // Only the address is kept. kReworded has to outlive the tool, which it does as an object at
    // namespace scope; a local one here would leave the pointer dangling.
    tool.languages = &kReworded;
    return tool;
}();

// One row of the table: a call that builds a text, and the whole text it must give.
struct WordsCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits, without blanks or hyphens; googletest rejects other names when it registers the
    // tests.
    const char* name;
    // A function rather than a finished string, so that the text is built while its own test runs
    // and not while the table is initialised. The lambdas capture nothing: what they use is either
    // at namespace scope or made inside the call.
    std::function<std::string()> words;
    // Compared in full, blank lines and the four blanks before the author's form included. The
    // limits 259 and 258 are not among any case's arguments, so a change to them in the texts has
    // to be made here as well, in English and in German.
    std::string text;
};

// Googletest finds this through the type's namespace and calls it to show a parameter; without it,
// a failure would print the struct as raw bytes. It has to stay in the same namespace as
// WordsCase.
void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.name; }

// Texts made without a tool, for the cases in which no tool file has been read or its own words do
// not matter. The German one asks for a language with a region, and the cases below also use de-AT
// and plain de: all three must lead to the same German catalogue.
const WindowTexts kEnglish({"en"}), kGerman({"de-DE"});

const WordsCase kCases[] = {
    {"AnotherFolderIsNamedWithTheFileLookedFor",
     [] { return toolwindow::notHereAtStartText(kTruck, "C:\\Games", "", WindowTexts(kTruck, {"en"})); },
     "This tool works on the add-on in the folder it is started in, and Truck.ini is not in C:\\Games, the folder it "
     "was started in. Nothing was changed.\n\nStart it from the add-on's folder, the one that holds Truck.ini (a "
     "shortcut needs that folder as its \"Start in\")."},
    {"AFolderWhoseNameIsTooLongToRead", [] { return toolwindow::notHereAtStartText(kTruck, "", "", kEnglish); },
     "This tool works on the add-on in the folder it is started in, and Truck.ini is not in the folder it was started "
     "in, whose name is too long for it to read (more than 259 characters). Nothing was changed.\n\nMove the add-on's "
     "folder to a shorter path (nearer the drive's top), then start the tool from there."},
    {"AProgramFolderTooLongForWindowsToStartIn",
     [] { return toolwindow::notHereAtStartText(kTruck, "C:\\windows", "C:\\a\\long", kEnglish); },
     "This tool works on the add-on in the folder it is started in, and Truck.ini is not in the folder Windows started "
     "it in, C:\\windows: the tool's own folder, C:\\a\\long, has a name longer than Windows starts a program in (258 "
     "characters). Nothing was changed.\n\nMove the add-on's folder to a shorter path (nearer the drive's top), then "
     "start the tool from there."},
    {"AProgramFolderTooLongWhereTheStartFolderCannotBeRead",
     [] { return toolwindow::notHereAtStartText(kTruck, "", "C:\\a\\long", kEnglish); },
     "This tool works on the add-on in the folder it is started in, and Truck.ini is not in the folder Windows started "
     "it in: the tool's own folder, C:\\a\\long, has a name longer than Windows starts a program in (258 characters). "
     "Nothing was changed.\n\nMove the add-on's folder to a shorter path (nearer the drive's top), then start the tool "
     "from there."},
    {"AFaultWithItsLineAndColumnAndTheAuthorsForm",
     [] { return toolwindow::toolFileFaultText({"C:\\Truck\\truck.toml", 3, 7, "unknown key 'titel'"}, kEnglish); },
     "This tool's file, truck.toml, has a fault at line 3, column 7: unknown key 'titel'. Nothing was changed.\n\nTell "
     "the add-on's author, who finds it as:\n    C:\\Truck\\truck.toml:3:7: unknown key 'titel'"},
    {"AFileThatCannotBeReadHasNoPosition",
     [] { return toolwindow::toolFileFaultText({"truck.toml", 0, 0, "is larger than 4194304 bytes"}, kEnglish); },
     "This tool's file, truck.toml, is larger than 4194304 bytes. Nothing was changed.\n\nTell the add-on's author, "
     "who finds it as:\n    truck.toml: is larger than 4194304 bytes"},
    {"AMissingToolFileBesideTheAuthorsProgram",
     [] { return toolwindow::toolFileMissingText("truckchanger.exe", "C:\\Truck\\truckchanger.toml",
                                                 LookedFor::BesideTheTool, kEnglish); },
     "This tool's file, truckchanger.toml, is not beside truckchanger.exe, so the tool cannot show its window. Nothing "
     "was changed.\n\nCopy the add-on's files again, or tell the add-on's author."},
    {"StartedAloneItSaysHowItIsMeantToBeUsed",
     [] { return toolwindow::toolFileMissingText("changerwindow.exe", "C:\\Downloads\\changerwindow.toml",
                                                 LookedFor::BesideItselfAlone, kEnglish); },
     "changerwindow.exe shows the window of an add-on's tool file, and there is none beside it (changerwindow.toml). "
     "An add-on's author ships it renamed after the tool, beside the tool's file with the same name (truckchanger.exe "
     "with truckchanger.toml); players start that one in the add-on's folder. It also starts as \"changerwindow.exe "
     "--tool FILE\". Nothing was changed."},
    {"AFileThatTheCommandLineNamedIsNotThere",
     [] { return toolwindow::toolFileMissingText("truck.exe", "other.toml", LookedFor::Named, kEnglish); },
     "The tool's file other.toml, named by --tool, is not there. Nothing was changed."},

    // German: the player's words translated; names, paths and the author's form as they are.
    {"GermanAnotherFolder",
     [] { return toolwindow::notHereAtStartText(kTruck, "C:\\Spiele", "", WindowTexts(kTruck, {"de-AT"})); },
     "Dieses Werkzeug arbeitet mit dem Add-on in dem Ordner, in dem es gestartet wird, und Truck.ini ist nicht in "
     "C:\\Spiele, dem Ordner, in dem es gestartet wurde. Es wurde nichts geändert.\n\nStarten Sie es aus dem Ordner "
     "des Add-ons, dem, der Truck.ini enthält (eine Verknüpfung braucht diesen Ordner als \"Ausführen in\")."},
    {"GermanAProgramFolderTooLong",
     [] { return toolwindow::notHereAtStartText(kTruck, "C:\\windows", "C:\\a\\long", kGerman); },
     "Dieses Werkzeug arbeitet mit dem Add-on in dem Ordner, in dem es gestartet wird, und Truck.ini ist nicht in dem "
     "Ordner, in dem Windows es gestartet hat, C:\\windows: Der eigene Ordner des Werkzeugs, C:\\a\\long, hat einen "
     "längeren Namen, als Windows ein Programm darin startet (258 Zeichen). Es wurde nichts geändert.\n\nVerschieben "
     "Sie den Ordner des Add-ons auf einen kürzeren Pfad (näher an der obersten Ebene des Laufwerks), und starten Sie "
     "das Werkzeug dann von dort."},
    {"GermanAFaultKeepsTheParsersMessageAndTheAuthorsForm",
     [] { return toolwindow::toolFileFaultText({"C:\\Truck\\truck.toml", 3, 7, "unknown key 'titel'"}, kGerman); },
     "Die Datei dieses Werkzeugs, truck.toml, hat einen Fehler in Zeile 3, Spalte 7: unknown key 'titel'. Es wurde "
     "nichts geändert.\n\nSagen Sie es dem Autor des Add-ons, der es so findet:\n    C:\\Truck\\truck.toml:3:7: "
     "unknown key 'titel'"},
    {"GermanAFileThatCannotBeRead",
     [] { return toolwindow::toolFileFaultText({"truck.toml", 0, 0, "is larger than 4194304 bytes"}, kGerman); },
     "Die Datei dieses Werkzeugs, truck.toml, ist nicht lesbar: is larger than 4194304 bytes. Es wurde nichts "
     "geändert.\n\nSagen Sie es dem Autor des Add-ons, der es so findet:\n    truck.toml: is larger than 4194304 bytes"},
    {"GermanAMissingToolFileBesideTheAuthorsProgram",
     [] { return toolwindow::toolFileMissingText("truckchanger.exe", "C:\\Truck\\truckchanger.toml",
                                                 LookedFor::BesideTheTool, kGerman); },
     "Die Datei dieses Werkzeugs, truckchanger.toml, liegt nicht neben truckchanger.exe, daher kann das Werkzeug sein "
     "Fenster nicht zeigen. Es wurde nichts geändert.\n\nKopieren Sie die Dateien des Add-ons erneut, oder sagen Sie "
     "es dem Autor des Add-ons."},
    {"GermanStartedAlone",
     [] { return toolwindow::toolFileMissingText("changerwindow.exe", "C:\\Downloads\\changerwindow.toml",
                                                 LookedFor::BesideItselfAlone, kGerman); },
     "changerwindow.exe zeigt das Fenster der Werkzeugdatei eines Add-ons, und neben ihm liegt keine "
     "(changerwindow.toml). Der Autor eines Add-ons liefert es nach dem Werkzeug umbenannt aus, neben der Datei des "
     "Werkzeugs mit demselben Namen (truckchanger.exe mit truckchanger.toml); Spieler starten dieses im Ordner des "
     "Add-ons. Es startet auch als \"changerwindow.exe --tool FILE\". Es wurde nichts geändert."},
    {"GermanAFileThatTheCommandLineNamedIsNotThere",
     [] { return toolwindow::toolFileMissingText("truck.exe", "other.toml", LookedFor::Named, kGerman); },
     "Die Datei des Werkzeugs other.toml, mit --tool genannt, ist nicht da. Es wurde nichts geändert."},
    // Before a tool is read only the program's languages: a Chinese player reads English.
    {"ALanguageTheProgramLacksReadsEnglish",
     [] { return toolwindow::toolFileMissingText("truck.exe", "other.toml", LookedFor::Named, WindowTexts({"zh-CN"})); },
     "The tool's file other.toml, named by --tool, is not there. Nothing was changed."},

    // Once the tool file is read, its own [texts.LANG] word the box, the catalogue the rest.
    {"TheToolsGermanRewordsWhatItGives",
     [] { return toolwindow::notHereAtStartText(kRewordedTruck, "C:\\Spiele", "", WindowTexts(kRewordedTruck, {"de"})); },
     "Truck.ini fehlt in C:\\Spiele. Es wurde nichts geändert.\n\nStarten Sie es aus dem Ordner des Add-ons, dem, der "
     "Truck.ini enthält (eine Verknüpfung braucht diesen Ordner als \"Ausführen in\")."},
    {"TheToolsChineseWhereTheProgramHasNone",
     [] { return toolwindow::notHereAtStartText(kRewordedTruck, "C:\\游戏", "", WindowTexts(kRewordedTruck, {"zh-CN"})); },
     "C:\\游戏 中没有 Truck.ini。 未作任何更改。\n\n请从包含 Truck.ini 的文件夹启动。"},
};

// Needs no setup or shared state, as each case brings its own call, so the cases can run in any
// order or alone.
class StartWords : public ::testing::TestWithParam<WordsCase> {};

// Both sides are std::string, so they are compared byte by byte: the umlauts and Chinese
// characters match only if this file's literals are encoded as the program's texts are.
TEST_P(StartWords, SayWhatIsWrongAndWhatToDo) { EXPECT_EQ(GetParam().words(), GetParam().text); }

// The last argument names each test after its case instead of its index, so a row inserted in the
// table does not rename the tests behind it.
INSTANTIATE_TEST_SUITE_P(Cases, StartWords, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WordsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::start_words_test

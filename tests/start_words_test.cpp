// What changerwindow says instead of its window when it cannot work: the add-on is not in its
// folder, or the tool's file is missing or has a fault. Outside the window, where Wine is not
// needed.
#include "startwords.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace changer::start_words_test {
namespace {

const Tool kTruck = {"truck", {"TruckWindow", "Truck", {}, "Install", {}, "Choose first.", "Installed."},
                     Span<Group>(nullptr, 0), {"Truck.ini", "Truck-ini.bak", Span<BlockSpec>(nullptr, 0)}, nullptr};

struct WordsCase {
    const char* name;
    std::function<std::string()> words;
    std::string text;
};

void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.name; }

const WordsCase kCases[] = {
    {"AnotherFolderIsNamedWithTheFileLookedFor",
     [] { return toolwindow::notHereAtStartText(kTruck, "C:\\Games", ""); },
     "This tool works on the add-on in the folder it is started in, and Truck.ini is not in C:\\Games, the folder it "
     "was started in. Nothing was changed.\n\nStart it from the add-on's folder, the one that holds Truck.ini (a "
     "shortcut needs that folder as its \"Start in\")."},
    {"AFolderWhoseNameIsTooLongToRead", [] { return toolwindow::notHereAtStartText(kTruck, "", ""); },
     "This tool works on the add-on in the folder it is started in, and Truck.ini is not in the folder it was started "
     "in, whose name is too long for it to read (more than 259 characters). Nothing was changed.\n\nMove the add-on's "
     "folder to a shorter path (nearer the drive's top), then start the tool from there."},
    {"AProgramFolderTooLongForWindowsToStartIn",
     [] { return toolwindow::notHereAtStartText(kTruck, "C:\\windows", "C:\\a\\long"); },
     "This tool works on the add-on in the folder it is started in, and Truck.ini is not in the folder Windows started "
     "it in, C:\\windows: the tool's own folder, C:\\a\\long, has a name longer than Windows starts a program in (258 "
     "characters). Nothing was changed.\n\nMove the add-on's folder to a shorter path (nearer the drive's top), then "
     "start the tool from there."},
    {"AFaultWithItsLineAndColumnAndTheAuthorsForm",
     [] { return toolwindow::toolFileFaultText({"C:\\Truck\\truck.toml", 3, 7, "unknown key 'titel'"}); },
     "This tool's file, truck.toml, has a fault at line 3, column 7: unknown key 'titel'. Nothing was changed.\n\nTell "
     "the add-on's author, who finds it as:\n    C:\\Truck\\truck.toml:3:7: unknown key 'titel'"},
    {"AFileThatCannotBeReadHasNoPosition",
     [] { return toolwindow::toolFileFaultText({"truck.toml", 0, 0, "is larger than 4194304 bytes"}); },
     "This tool's file, truck.toml, is larger than 4194304 bytes. Nothing was changed.\n\nTell the add-on's author, "
     "who finds it as:\n    truck.toml: is larger than 4194304 bytes"},
    {"AMissingToolFileBesideTheAuthorsProgram",
     [] { return toolwindow::toolFileMissingText("truckchanger.exe", "C:\\Truck\\truckchanger.toml",
                                                     toolwindow::LookedFor::BesideTheTool); },
     "This tool's file, truckchanger.toml, is not beside truckchanger.exe, so the tool cannot show its window. Nothing "
     "was changed.\n\nCopy the add-on's files again, or tell the add-on's author."},
    {"StartedAloneItSaysHowItIsMeantToBeUsed",
     [] { return toolwindow::toolFileMissingText("changerwindow.exe", "C:\\Downloads\\changerwindow.toml",
                                                     toolwindow::LookedFor::BesideItselfAlone); },
     "changerwindow.exe shows the window of an add-on's tool file, and there is none beside it (changerwindow.toml). "
     "An add-on's author ships it renamed after the tool, beside the tool's file with the same name (truckchanger.exe "
     "with truckchanger.toml); players start that one in the add-on's folder. It also starts as \"changerwindow.exe "
     "--tool FILE\". Nothing was changed."},
    {"AFileThatTheCommandLineNamedIsNotThere",
     [] { return toolwindow::toolFileMissingText("truck.exe", "other.toml", toolwindow::LookedFor::Named); },
     "The tool's file other.toml, named by --tool, is not there. Nothing was changed."},
};

class StartWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(StartWords, SayWhatIsWrongAndWhatToDo) { EXPECT_EQ(GetParam().words(), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Cases, StartWords, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WordsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::start_words_test

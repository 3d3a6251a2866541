// changer outside the add-on's folder, or with a word that is no tool: one sentence that says
// where to go instead, and not a file more in the folder.
#include "advice.h"
#include "fixture.h"
#include "parts.h"
#include "test_tools.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace changer::wrong_folder_test {
namespace {

namespace fs = std::filesystem;
using testing_support::AddonFolder;
using testing_support::RunResult;
using testing_support::runIn;

// Every name below `folder`, files, folders and links alike (a lock file included).
std::set<std::string> namesBelow(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(fs::relative(entry.path(), folder).generic_string());
    return names;
}

// The tools a run serves.
enum class RunTools {
    BuiltIn,       // the program's
    SoundFile,     // --tool with the tests' sound tool, written beside the folder
    SoundBuiltIn,  // the program's and the sound tool as one more built-in tool, of its own add-on
};

struct WrongFolderCase {
    const char* name;
    std::vector<std::string> args;
    bool installs;  // the one line names the installed tool's settings file, else every tool's
    RunTools tools = RunTools::BuiltIn;
    bool firstAddonHere = false;  // the folder holds the add-on of the program's first tool, not the installed one's
};

void PrintTo(const WrongFolderCase& c, std::ostream* os) { *os << c.name; }

// The tools whose settings files the one line names.
std::vector<const Tool*> namedTools(const WrongFolderCase& c) {
    std::vector<const Tool*> tools(kAllTools.begin(), kAllTools.end());
    if (c.tools == RunTools::SoundFile) tools = {&testing_support::soundTool()};
    if (c.tools == RunTools::SoundBuiltIn) tools = testing_support::soundBuiltIn().tools;
    if (!c.installs) return tools;
    for (const Tool* tool : tools)
        if (c.args[0] == tool->name) return {tool};
    ADD_FAILURE() << c.args[0] << " is no tool of the run";
    return {};
}

class WrongFolder : public ::testing::TestWithParam<WrongFolderCase> {};

TEST_P(WrongFolder, SaysSoOnceExitsOneAndCreatesNothing) {
    const WrongFolderCase& c = GetParam();
    AddonFolder folder;
    // Files of something else, as a player's Documents folder holds.
    folder.write("notes.txt", "shopping\n");
    folder.write("ini\\readme.txt", "not an add-on\n");
    if (c.firstAddonHere) folder.writeAddon({kAllTools[0]});
    std::vector<std::string> args = c.args;
    // Beside the folder, named after it: test processes that run at once share the parent.
    const fs::path toolFile = folder.path().string() + "-sound.toml";
    if (c.tools == RunTools::SoundFile) {
        std::ofstream(toolFile, std::ios::binary) << testing_support::soundToolText();
        args.insert(args.begin(), {"--tool", toolFile.string()});
    }
    const std::set<std::string> before = namesBelow(folder.path());
    const auto bytesBefore = folder.snapshot();

    const RunResult result =
        c.tools == RunTools::SoundBuiltIn ? runIn(args, testing_support::soundBuiltIn()) : runIn(args);

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    const std::string says = "changer: " + testing_support::settingsFileList(namedTools(c)) + " is not in " +
                             fs::current_path().string() + ", ";
    EXPECT_EQ(result.err.rfind(says, 0), 0u) << result.err;
    EXPECT_NE(result.err.find("-C DIR"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("--tool FILE"), std::string::npos) << result.err;
    EXPECT_EQ(namesBelow(folder.path()), before);
    EXPECT_EQ(folder.snapshot(), bytesBefore);
    fs::remove(toolFile);
}

INSTANTIATE_TEST_SUITE_P(
    EveryCommandThatReadsTheAddon, WrongFolder,
    ::testing::Values(WrongFolderCase{"InstallByNumbers", {"parts", "1", "1", "1", "1", "1", "1", "1", "1"}, true},
                      WrongFolderCase{"InstallByNames", {"rims", "tarmac=2"}, true},
                      WrongFolderCase{"DryRun", {"parts", "lights=2", "--dry-run"}, true},
                      WrongFolderCase{"Restore", {"restore"}, false},
                      WrongFolderCase{"RestoreOriginals", {"restore", "--original"}, false},
                      WrongFolderCase{"Check", {"check"}, false},
                      WrongFolderCase{"CheckJson", {"check", "--json"}, false},
                      WrongFolderCase{"Status", {"status"}, false},
                      WrongFolderCase{"ToolFileInstall", {"sound", "1", "1"}, true, RunTools::SoundFile},
                      WrongFolderCase{"ToolFileStatus", {"status"}, false, RunTools::SoundFile},
                      // Built-in tools of add-ons of their own: every add-on's settings file named.
                      WrongFolderCase{"CheckBesideAnotherAddonsTool", {"check"}, false, RunTools::SoundBuiltIn},
                      WrongFolderCase{"StatusBesideAnotherAddonsTool", {"status", "--json"}, false, RunTools::SoundBuiltIn},
                      WrongFolderCase{"RestoreBesideAnotherAddonsTool", {"restore", "--original"}, false, RunTools::SoundBuiltIn},
                      WrongFolderCase{"InstallInAnotherAddonsFolder", {"sound", "1", "1"}, true, RunTools::SoundBuiltIn, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder that lost its settings file but keeps the backup or the original is still the
// add-on's: a restore there is what brings the file back.
TEST(WrongFolder, AFolderWithOnlyABackupOrOriginalIsTheAddons) {
    for (const char* kept : {kMainBackup, "Zarn_KMRB_XRT-ini.original"}) {
        AddonFolder folder;
        folder.writeAddon();
        fs::rename(kMainSettings, kept);
        const RunResult result = runIn({"status"});
        EXPECT_EQ(result.err.find("is not in"), std::string::npos) << kept << ": " << result.err;
    }
}

struct UnknownWordCase {
    const char* name;
    std::vector<std::string> tomlFiles;  // in the working folder
    const char* hint;
};

void PrintTo(const UnknownWordCase& c, std::ostream* os) { *os << c.name; }

class UnknownWord : public ::testing::TestWithParam<UnknownWordCase> {};

TEST_P(UnknownWord, SuggestsNamingTheToolFile) {
    const UnknownWordCase& c = GetParam();
    AddonFolder folder;
    folder.writeAddon();
    for (const std::string& file : c.tomlFiles) folder.write(file, "# a tool file\n");
    const auto before = folder.snapshot();

    const RunResult result = runIn({"truck", "1", "1"});

    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("unknown command 'truck'"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.hint), std::string::npos) << result.err;
    EXPECT_EQ(folder.snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    ToolFiles, UnknownWord,
    ::testing::Values(UnknownWordCase{"NoneNearby", {}, "changer --tool FILE truck ..."},
                      UnknownWordCase{"TheWordsOwnFirst", {"a.toml", "Truck.TOML", "z.toml"}, "changer --tool Truck.TOML truck ..."},
                      UnknownWordCase{"AnotherOne", {"lorry.toml", "b.toml"}, "changer --tool b.toml truck ..."}),
    [](const auto& info) { return std::string(info.param.name); });

// The window's box where the settings file is not in its folder: the folder named, or that its
// name is too long to read, or that Windows started the tool elsewhere since its own folder's
// name is too long.
TEST(NotHereBox, NamesTheFolderOrWhyItCannot) {
    const std::string start = "Close the tool and start it from the add-on's folder";
    struct {
        std::string folder, programFolder, says, advice;
    } cases[] = {
        {"C:\\Games", "", "Zarn_KMRB_XRT.ini is not in C:\\Games, the folder the tool runs in.\n", start},
        {"", "", "is not in the folder the tool runs in, whose name is too long for the tool to read.\n", start},
        {"C:\\windows", "C:\\deep\\x", "is not in C:\\windows, the folder the tool runs in.\n",
         "The tool's own folder, C:\\deep\\x, has a name longer than Windows starts a program in"},
    };
    for (const auto& c : cases) {
        const std::string text = notHereBoxText(kPartsChanger, c.folder, c.programFolder);
        EXPECT_EQ(text.rfind("The install did not complete:\n", 0), 0u) << text;
        EXPECT_NE(text.find(c.says + "Nothing was changed.\n" + c.advice), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace changer::wrong_folder_test

// The words of the window a tool file makes, where the player reads them: the box that comes
// instead of the window when it cannot work, the restore buttons greyed while there is nothing to
// put back, what a refused install says was changed, a settings file another program holds, and
// the characters of its boxes.
#include "addon.h"
#include "controlids.h"
#include "files.h"
#include "tool_file_addon.h"
#include "tool_file_driving.h"
#include "tool_window.h"
#include "toolfile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace window_test {
namespace {

using namespace changer::toolwindow;

const ToolShape kTwoGroups{"words", 2, 3, LabelKind::Short, 80, 60};

// ---- A tool file that does not read ----------------------------------------------------------

struct BrokenCase {
    const char* name;
    std::string toml;
};

void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.name; }

class BrokenToolFile : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenToolFile, ShowsOneBoxInThePlayersWordsWithFileLineAndColumnAndTouchesNothing) {
    ScratchFolder folder("broken");
    writeToolAddon(folder.path(), {"broken", 2, 2, LabelKind::Short, 80, 60});
    std::ofstream(folder.path() / "broken.toml", std::ios::binary) << GetParam().toml;
    changer::ToolFileError error;
    ASSERT_FALSE(changer::readToolText(GetParam().toml, "broken.toml", error));
    const Snapshot before = snapshot(folder.path());

    const StartBox shown = startAndReadBox(kChangerWindowExe, "--tool broken.toml", folder.path());
    // In the player's words, with the position as the add-on's author finds it.
    EXPECT_EQ(shown.text.rfind("This tool's file, broken.toml, ", 0), 0u) << shown.text;
    EXPECT_TRUE(contains(shown.text, "Nothing was changed.")) << shown.text;
    EXPECT_TRUE(contains(shown.text, "Tell the add-on's author")) << shown.text;
    EXPECT_TRUE(contains(shown.text, error.text())) << shown.text;
    EXPECT_FALSE(shown.window);
    EXPECT_EQ(shown.exitCode, 1u);
    EXPECT_EQ(differences(before, snapshot(folder.path())), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenToolFile,
    ::testing::Values(BrokenCase{"UnknownKey", "name = \"truck\"\ntitel = \"x\"\n"},
                      BrokenCase{"NotToml", "name = \"truck\nbutton = 3\n"},
                      BrokenCase{"PathLeavesTheFolder",
                                 "name = \"t\"\ntitle = \"t\"\nbutton = \"b\"\nwarning = \"w\"\nsuccess = \"s\"\n"
                                 "[settings]\nfile = '..\\Truck.ini'\nbackup = 'b.bak'\n"}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// ---- Where the window cannot work: one box instead of it --------------------------------------

struct Start {
    std::string exe, arguments;
    fs::path folder;  // where it starts
};

struct RefusedCase {
    const char* name;
    // Lays out `scratch` and says how the program starts there.
    std::function<Start(const fs::path& scratch)> make;
    std::vector<std::string> said;  // what the box says, in this order
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class ToolFileStartRefused : public ::testing::TestWithParam<RefusedCase> {};

// The program as an author ships it, renamed to `name`.exe, in `folder`.
std::string copyProgram(const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    const fs::path exe = folder / (name + ".exe");
    fs::copy_file(kChangerWindowExe, exe, fs::copy_options::overwrite_existing);
    return exe.string();
}

TEST_P(ToolFileStartRefused, SaysWhyInOneBoxShowsNoWindowAndWritesNothing) {
    ScratchFolder scratch(GetParam().name);
    const Start start = GetParam().make(scratch.path());
    const Snapshot before = snapshot(scratch.path());
    const StartBox shown = startAndReadBox(start.exe, start.arguments, start.folder);
    std::size_t at = 0;
    for (const std::string& words : GetParam().said) {
        const std::size_t found = shown.text.find(words, at);
        EXPECT_NE(found, std::string::npos) << "\"" << words << "\" in " << shown.text;
        if (found != std::string::npos) at = found + words.size();
    }
    EXPECT_EQ(missingGlyphs(shown.text), L"");
    EXPECT_FALSE(shown.window);
    EXPECT_EQ(shown.exitCode, 1u);
    EXPECT_EQ(differences(before, snapshot(scratch.path())), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ToolFileStartRefused,
    ::testing::Values(
        RefusedCase{"FromAnotherFolder",
                    [](const fs::path& scratch) {
                        writeToolAddon(scratch / "addon", kTwoGroups);
                        fs::create_directories(scratch / "elsewhere");
                        return Start{(scratch / "addon" / "truck.exe").string(), "", scratch / "elsewhere"};
                    },
                    {"Truck.ini is not in ", "elsewhere, the folder it was started in.", "Nothing was changed.",
                     "Start it from the add-on's folder"}},
        RefusedCase{"WithoutTheToolsFileBesideIt",
                    [](const fs::path& scratch) {
                        writeToolAddon(scratch, kTwoGroups);
                        return Start{copyProgram(scratch, "truckchanger"), "", scratch};
                    },
                    {"This tool's file, truckchanger.toml, is not beside truckchanger.exe", "Nothing was changed.",
                     "tell the add-on's author"}},
        RefusedCase{"StartedAloneSaysHowItIsMeantToBeUsed",
                    [](const fs::path& scratch) { return Start{copyProgram(scratch, "changerwindow"), "", scratch}; },
                    {"changerwindow.exe shows the window of an add-on's tool file", "changerwindow.toml",
                     "truckchanger.exe with truckchanger.toml", "--tool FILE", "Nothing was changed."}}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// ---- The restore buttons greyed while there is nothing to put back ---------------------------

struct ButtonsCase {
    const char* name;
    std::vector<std::string> installs;  // changer's, before the window starts
    bool removeOriginal;
    bool undo, shipped;                 // whether each is enabled
};

void PrintTo(const ButtonsCase& c, std::ostream* out) { *out << c.name; }

class ToolFileRestoreButtons : public ::testing::TestWithParam<ButtonsCase> {};

TEST_P(ToolFileRestoreButtons, AreGreyedWhileThereIsNothingToPutBackAndTabPassesThem) {
    const ButtonsCase& c = GetParam();
    ScratchFolder folder(c.name);
    const auto generated = writeInstalledAddon(folder.path(), kTwoGroups, c.installs);
    if (c.removeOriginal) fs::remove(folder.path() / "Truck-ini.original");
    ToolWindow window(generated->toolCase, folder.path());
    waitUntilIdle(window);
    EXPECT_EQ(IsWindowEnabled(window.control(kUndoId)) != FALSE, c.undo);
    EXPECT_EQ(IsWindowEnabled(window.control(kShippedId)) != FALSE, c.shipped);
    // Tab goes through the groups and the buttons that can be pressed, then round again.
    std::vector<HWND> stops{window.control(kInstallId)};
    if (c.undo) stops.push_back(window.control(kUndoId));
    if (c.shipped) stops.push_back(window.control(kShippedId));
    pressKey(window, VK_TAB);
    for (HWND stop : stops) {
        pressKey(window, VK_TAB);
        EXPECT_EQ(focusedControl(window), stop);
    }
    pressKey(window, VK_TAB);
    EXPECT_EQ(GetParent(focusedControl(window)), viewOf(window)) << "back to the first group";
}

INSTANTIATE_TEST_SUITE_P(Folders, ToolFileRestoreButtons,
                         ::testing::Values(ButtonsCase{"AsShippedBothGreyed", {}, false, false, false},
                                           ButtonsCase{"AfterAnInstallBoth", {"1 1"}, false, true, true},
                                           ButtonsCase{"WithoutItsOriginalOnlyUndo", {"1 1"}, true, true, false}),
                         [](const ::testing::TestParamInfo<ButtonsCase>& info) { return std::string(info.param.name); });

// ---- A refused install says what was changed: nothing ----------------------------------------

struct RefusedInstallCase {
    const char* name;
    std::vector<std::string> installs;  // before the window starts
};

void PrintTo(const RefusedInstallCase& c, std::ostream* out) { *out << c.name; }

class ToolFileRefusedInstall : public ::testing::TestWithParam<RefusedInstallCase> {};

// The settings file has data after an end-of-file mark, past its blocks: the install is refused
// as it splices, after its dry run has made the backup (and the original) it would write, and the
// box says "Nothing was changed." and names none of them as new.
TEST_P(ToolFileRefusedInstall, SaysNothingWasChangedAndNamesNoFileAsNew) {
    ScratchFolder folder(GetParam().name);
    const auto generated = writeInstalledAddon(folder.path(), kTwoGroups, GetParam().installs);
    std::ofstream(folder.path() / "Truck.ini", std::ios::binary | std::ios::app) << "\x1a" << "after the mark\r\n";
    ToolWindow window(generated->toolCase, folder.path());
    // Said at the start too, as what the window could not read whole.
    const Box atStart = window.waitForBox();
    EXPECT_TRUE(contains(atStart.text, "has data after an end-of-file mark")) << atStart.text;
    window.answer(atStart);
    waitUntilIdle(window);
    SendMessageW(viewControl(window, radioId(0, 0)), BM_CLICK, 0, 0);
    SendMessageW(viewControl(window, radioId(1, 2)), BM_CLICK, 0, 0);
    const Snapshot before = snapshot(folder.path());
    PostMessageW(window.control(kInstallId), BM_CLICK, 0, 0);
    const Box box = window.waitForBox();
    EXPECT_EQ(box.icon, Icon::Error);
    EXPECT_EQ(box.text.rfind("The install did not complete:\n", 0), 0u) << box.text;
    EXPECT_TRUE(contains(box.text, "Truck.ini:")) << box.text;
    EXPECT_TRUE(contains(box.text, "has data after an end-of-file mark")) << box.text;
    EXPECT_TRUE(contains(box.text, "\nNothing was changed.\n")) << box.text;
    EXPECT_FALSE(contains(box.text, " new")) << box.text;
    EXPECT_EQ(missingGlyphs(box.text), L"");
    window.answer(box);
    EXPECT_EQ(differences(before, snapshot(folder.path())), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Installs, ToolFileRefusedInstall,
                         ::testing::Values(RefusedInstallCase{"TheFirstWhichWouldKeepTheOriginals", {}},
                                           RefusedInstallCase{"ALaterOne", {"1 1"}}),
                         [](const ::testing::TestParamInfo<RefusedInstallCase>& info) { return std::string(info.param.name); });

// ---- A settings file another program holds ---------------------------------------------------

// Named as such at the start; each group says its block cannot be read; once the program lets
// go, the install reads the files again and the groups show what they hold.
TEST(ToolFileHeldOpen, TheSettingsFileIsNamedAsInUseAndReadAgainOnceFree) {
    ScratchFolder folder("held-open");
    const auto generated = writeInstalledAddon(folder.path(), kTwoGroups, {"2 3"});
    HANDLE held = CreateFileW((folder.path() / "Truck.ini").wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ToolWindow window(generated->toolCase, folder.path());
    const Box atStart = window.waitForBox();
    EXPECT_TRUE(contains(atStart.text, "Truck.ini: is in use by another program")) << atStart.text;
    EXPECT_TRUE(contains(atStart.text, "Close the game or editor that has Truck.ini open")) << atStart.text;
    EXPECT_EQ(atStart.icon, Icon::Warning);
    window.answer(atStart);
    waitUntilIdle(window);
    for (std::size_t g = 0; g < kTwoGroups.groups; ++g) {
        char note[64] = "";
        GetWindowTextA(viewControl(window, noteId(g)), note, sizeof note);
        EXPECT_STREQ(note, "cannot be read");
    }
    EXPECT_EQ(checkedValues(window, *generated->tool), (std::vector<int>{0, 0}));
    CloseHandle(held);
    PostMessageW(window.control(kInstallId), BM_CLICK, 0, 0);
    const Box question = window.waitForBox();
    EXPECT_TRUE(contains(question.text, "Group 1: now Option 2 (was cannot be read)")) << question.text;
    EXPECT_EQ(checkedValues(window, *generated->tool), (std::vector<int>{2, 3}));
}

// ---- A restore behind another install -------------------------------------------------------

// The folder's lock, held by this program as by an install that runs there.
class HeldLock {
public:
    explicit HeldLock(const fs::path& folder) {
        const fs::path here = fs::current_path();
        fs::current_path(folder);  // the lock is the folder's own file
        changer::IoFailure why;
        held_ = lock_.acquire(std::chrono::milliseconds(0), why);
        fs::current_path(here);
    }
    bool held() const { return held_; }

private:
    changer::FolderLock lock_;
    bool held_ = false;
};

// Refused after its wait, in the words of the button pressed: what to wait for, and which button
// to press again.
TEST(ToolFileBusy, AnUndoBehindAnotherInstallSaysWhatToWaitForAndWhichButtonToPressAgain) {
    ScratchFolder folder("busy");
    const auto generated = writeInstalledAddon(folder.path(), kTwoGroups, {"1 1", "2 2"});
    ToolWindow window(generated->toolCase, folder.path());
    waitUntilIdle(window);
    const HeldLock lock(folder.path());
    ASSERT_TRUE(lock.held());
    const Snapshot before = snapshot(folder.path());
    PostMessageW(window.control(kUndoId), BM_CLICK, 0, 0);
    window.answer(window.waitForBox());
    const Box refused = window.waitForBox();
    EXPECT_EQ(refused.text,
              "The files could not be put back as they were before the last install:\n"
              "another install is running in this folder\n"
              "Nothing was changed.\n"
              "Wait until the other install has finished, then press \"Undo the last install\" again.");
    EXPECT_EQ(refused.icon, Icon::Error);
    window.answer(refused);
    EXPECT_EQ(differences(before, snapshot(folder.path())), std::vector<std::string>{});
}

}  // namespace
}  // namespace window_test

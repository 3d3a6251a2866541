// The window a tool file makes beside other installs in its folder: one it was killed in, put
// back by its next start's first install; one changer made while it was open, which its install
// keeps instead of undoing.
#include "addon.h"
#include "controlids.h"
#include "ownfiles.h"
#include "tool_file_addon.h"
#include "tool_file_driving.h"
#include "tool_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace window_test {
namespace {

using namespace changer::toolwindow;

void click(const ToolWindow& window, std::size_t group, std::size_t option) {
    SendMessageW(viewControl(window, radioId(group, option)), BM_CLICK, 0, 0);
}

void pressInstall(const ToolWindow& window) { PostMessageW(window.control(kInstallId), BM_CLICK, 0, 0); }

// ---- Killed in its install, started again ---------------------------------------------------

// A settings file large enough that an install is still writing it when the window is killed.
std::unique_ptr<GeneratedTool> writeLargeAddon(const fs::path& folder, const ToolShape& shape) {
    auto generated = writeToolAddon(folder, shape);
    std::ofstream settings(folder / "Truck.ini", std::ios::binary | std::ios::app);
    const std::string line = "filler=" + std::string(120, 'x') + "\r\n";
    for (int i = 0; i < 300000; ++i) settings << line;
    if (!settings) throw std::runtime_error("cannot write the large settings file");
    return generated;
}

TEST(ToolFileInterrupted, AKilledInstallIsSaidAtTheNextStartAndPutBackByItsInstall) {
    const ToolShape shape{"killed", 2, 3, LabelKind::Short, 80, 60};
    ScratchFolder folder("killed"), twin("killed-twin");
    const auto generated = writeLargeAddon(folder.path(), shape);
    writeLargeAddon(twin.path(), shape);
    for (const fs::path& f : {folder.path(), twin.path()}) ASSERT_EQ(runProgram(kChangerExe, "--tool truck.toml truck 1 1", f), 0);
    const fs::path record = folder.path() / changer::kUnfinishedRecord;
    {
        ToolWindow window(generated->toolCase, folder.path());
        waitUntilIdle(window);
        click(window, 0, 2);
        pressInstall(window);
        const Box question = window.waitForBox();
        PostMessageW(question.hwnd, WM_COMMAND, IDOK, 0);
        // Killed as soon as the install's record is there, while it writes the new file.
        for (DWORD start = GetTickCount(); !fs::exists(record) && GetTickCount() - start < kPatience;) Sleep(0);
        DWORD pid = 0;
        GetWindowThreadProcessId(window.main(), &pid);
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        ASSERT_NE(process, nullptr);
        TerminateProcess(process, 9);
        WaitForSingleObject(process, kPatience);
        CloseHandle(process);
    }
    ASSERT_TRUE(fs::exists(record)) << "the install ended before the window was killed";

    ToolWindow window(generated->toolCase, folder.path());
    const Box atStart = window.waitForBox();
    EXPECT_EQ(atStart.text.rfind("An install in this folder has not finished", 0), 0u) << atStart.text;
    EXPECT_EQ(atStart.icon, Icon::Warning);
    window.answer(atStart);
    waitUntilIdle(window);
    click(window, 1, 2);
    pressInstall(window);
    const Box question = window.waitForBox();
    EXPECT_TRUE(contains(question.text, "interrupted")) << question.text;
    EXPECT_EQ(changesListed(question.text).find("Group 1"), std::string::npos) << question.text;
    EXPECT_TRUE(contains(changesListed(question.text), "Group 2")) << question.text;
    EXPECT_EQ(missingGlyphs(atStart.text + question.text), L"");
    window.answer(question);
    const Box done = window.waitForBox();
    EXPECT_EQ(done.text.rfind(generated->tool->window.success, 0), 0u) << done.text;
    window.answer(done);
    EXPECT_EQ(window.waitForExit(), std::optional<DWORD>(0));
    EXPECT_FALSE(fs::exists(record));
    // As the install of group 2 alone after the one before the kill.
    EXPECT_EQ(runProgram(kChangerExe, "--tool truck.toml truck g1=o2", twin.path()), 0);
    EXPECT_EQ(differences(snapshot(twin.path()), snapshot(folder.path())), std::vector<std::string>{});
}

// ---- An install by changer while the window is open -----------------------------------------

struct OutsideCase {
    const char* name;
    bool whileTheQuestionIsOpen;  // else before the install is pressed
    const char* changerArguments;  // changer's install, after "--tool truck.toml truck"
    std::vector<std::string> said;  // what the box that follows it says of the groups
    std::vector<int> shown;         // what the window shows then
};

void PrintTo(const OutsideCase& c, std::ostream* out) { *out << c.name; }

class ToolFileOutsideInstall : public ::testing::TestWithParam<OutsideCase> {};

// The window reads the files again before its question, and its install is a partial one of the
// group the player chose in, done only while the files hold what the question showed: the other
// install stays, and the player is told of it before anything is written.
TEST_P(ToolFileOutsideInstall, StaysAndIsShownBeforeTheWindowsInstall) {
    const OutsideCase& c = GetParam();
    const ToolShape shape{"outside", 3, 3, LabelKind::Short, 80, 60};
    ScratchFolder folder("outside"), twin("outside-twin");
    const auto generated = writeTwinAddons(folder.path(), twin.path(), shape, {"1 1 1"});
    ToolWindow window(generated->toolCase, folder.path());
    waitUntilIdle(window);
    click(window, 0, 1);
    const std::string outside = std::string("--tool truck.toml truck ") + c.changerArguments;
    if (!c.whileTheQuestionIsOpen) {
        ASSERT_EQ(runProgram(kChangerExe, outside, folder.path()), 0);
    }
    pressInstall(window);
    Box box = window.waitForBox();
    if (c.whileTheQuestionIsOpen) {
        EXPECT_FALSE(contains(box.text, "The files changed")) << box.text;
        ASSERT_EQ(runProgram(kChangerExe, outside, folder.path()), 0);
        const Snapshot afterChanger = snapshot(folder.path());
        window.answer(box);
        box = window.waitForBox();
        EXPECT_EQ(differences(afterChanger, snapshot(folder.path())), std::vector<std::string>{}) << box.text;
    }
    EXPECT_TRUE(contains(box.text, "The files changed since the window read them")) << box.text;
    for (const std::string& line : c.said) EXPECT_TRUE(contains(box.text, line)) << line << " in " << box.text;
    const std::string changes = changesListed(box.text);
    EXPECT_TRUE(contains(changes, "Group 1")) << box.text;
    EXPECT_FALSE(contains(changes, "Group 2") || contains(changes, "Group 3")) << box.text;
    EXPECT_EQ(checkedValues(window, *generated->tool), c.shown);
    EXPECT_TRUE(contains(box.text, "Install now?")) << box.text;
    EXPECT_EQ(missingGlyphs(box.text), L"") << "characters the box's font has no glyph for";
    window.answer(box);
    const Box done = window.waitForBox();
    EXPECT_EQ(done.text.rfind(generated->tool->window.success, 0), 0u) << done.text;
    window.answer(done);
    EXPECT_EQ(window.waitForExit(), std::optional<DWORD>(0));
    ASSERT_EQ(runProgram(kChangerExe, outside, twin.path()), 0);
    ASSERT_EQ(runProgram(kChangerExe, "--tool truck.toml truck g0=o1", twin.path()), 0);
    EXPECT_EQ(differences(snapshot(twin.path()), snapshot(folder.path())), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Installs, ToolFileOutsideInstall,
    ::testing::Values(OutsideCase{"BeforeInstallIsPressed", false, "g1=o1 g2=o2",
                                  {"Group 2: now Option 2 (was Option 1)", "Group 3: now Option 3 (was Option 1)"},
                                  {2, 2, 3}},
                      OutsideCase{"WhileTheQuestionIsOpen", true, "g1=o2", {"Group 2: now Option 3 (was Option 1)"},
                                  {2, 3, 1}}),
    [](const ::testing::TestParamInfo<OutsideCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace window_test

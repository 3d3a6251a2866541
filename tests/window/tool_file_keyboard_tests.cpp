// The window a tool file makes, by the keyboard alone: choosing and installing, Enter and Space
// on each button doing what the focus shows, Esc on a box doing nothing.
#include "addon.h"
#include "controlids.h"
#include "tool_file_addon.h"
#include "tool_file_driving.h"
#include "tool_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace window_test {
namespace {

using namespace changer::toolwindow;


TEST(ToolFileKeyboard, ChoosesInEveryGroupAndInstallsWithoutTheMouse) {
    const ToolShape shape{"keyboard", 3, 3, LabelKind::Short, 80, 60};
    ScratchFolder folder("keyboard"), twin("keyboard-twin");
    const auto generated = writeToolAddon(folder.path(), shape);
    writeToolAddon(twin.path(), shape);
    ToolWindow window(generated->toolCase, folder.path());
    waitUntilIdle(window);
    const changer::Tool& tool = *generated->tool;
    EXPECT_EQ(checkedValues(window, tool), (std::vector<int>{0, 0, 0}));

    pressKey(window, VK_SPACE);  // group 1: its first option
    pressKey(window, VK_TAB);
    pressKey(window, VK_SPACE);  // group 2: first, then the arrow moves on to the third
    pressKey(window, VK_DOWN);
    pressKey(window, VK_DOWN);
    pressKey(window, VK_TAB);
    pressKey(window, VK_SPACE);  // group 3: first, then second
    pressKey(window, VK_DOWN);
    const std::vector<int> felni{1, 3, 2};
    EXPECT_EQ(checkedValues(window, tool), felni);

    pressKey(window, VK_RETURN);
    confirmInstall(window, tool);
    EXPECT_EQ(runProgram(kChangerExe, "--tool truck.toml truck " + valuesText(felni), twin.path()), 0);
    EXPECT_EQ(differences(snapshot(twin.path()), snapshot(folder.path())), std::vector<std::string>{});
}

TEST(ToolFileKeyboard, EscapeClosesAndWritesNothing) {
    ScratchFolder folder("escape");
    const auto generated = writeToolAddon(folder.path(), {"escape", 2, 2, LabelKind::Short, 80, 60});
    const Snapshot before = snapshot(folder.path());
    ToolWindow window(generated->toolCase, folder.path());
    waitUntilIdle(window);
    pressKey(window, VK_SPACE);
    pressKey(window, VK_ESCAPE);
    EXPECT_EQ(window.waitForExit(), std::optional<DWORD>(0));
    EXPECT_EQ(differences(before, snapshot(folder.path())), std::vector<std::string>{});
}

// ---- Each button by the keyboard ---------------------------------------------------------------

struct ButtonKeyCase {
    const char* name;
    int button;
    UINT key;                     // what presses it once the focus is on it
    const char* question;         // the start of the box it asks first
    const char* changerArguments; // what changer does for it, after "--tool truck.toml"
};

class ToolFileButtonKeys : public ::testing::TestWithParam<ButtonKeyCase> {};

void PrintTo(const ButtonKeyCase& c, std::ostream* out) { *out << c.name; }

// Tab brings the focus to the button; the key asks the button's own question (never another
// button's), Esc on it changes nothing and leaves the focus on the button, and the key then
// Enter do what changer does for that button.
TEST_P(ToolFileButtonKeys, PressesTheFocusedButtonAfterItsQuestion) {
    const ButtonKeyCase& c = GetParam();
    const ToolShape shape{"buttons", 2, 3, LabelKind::Short, 80, 60};
    ScratchFolder folder("buttons"), twin("buttons-twin");
    const auto generated = writeTwinAddons(folder.path(), twin.path(), shape, {"2 2", "3 1"});
    ToolWindow window(generated->toolCase, folder.path());
    waitUntilIdle(window);
    pressKey(window, VK_UP);  // group 1 from its third option to its second: an install to make
    const int buttons[] = {kInstallId, kUndoId, kShippedId};
    for (int b : buttons) {
        pressKey(window, VK_TAB);
        if (b == c.button) break;
    }
    pressKey(window, VK_TAB);  // past group 2
    ASSERT_EQ(focusedControl(window), window.control(c.button));

    const Snapshot before = snapshot(folder.path());
    pressKey(window, c.key);
    const Box question = window.waitForBox();
    EXPECT_EQ(question.text.rfind(c.question, 0), 0u) << question.text;
    pressKey(window, VK_ESCAPE);
    EXPECT_TRUE(window.isOpen());
    EXPECT_FALSE(window.boxShown());
    EXPECT_EQ(focusedControl(window), window.control(c.button));
    EXPECT_EQ(differences(before, snapshot(folder.path())), std::vector<std::string>{});

    pressKey(window, c.key);
    const Box again = window.waitForBox();
    EXPECT_EQ(again.text, question.text);
    pressKey(window, VK_RETURN);
    const Box done = window.waitForBox();
    pressKey(window, VK_RETURN);
    EXPECT_EQ(runProgram(kChangerExe, std::string("--tool truck.toml ") + c.changerArguments, twin.path()), 0) << done.text;
    EXPECT_EQ(differences(snapshot(twin.path()), snapshot(folder.path())), std::vector<std::string>{}) << done.text;
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ToolFileButtonKeys,
    ::testing::Values(ButtonKeyCase{"EnterOnInstall", kInstallId, VK_RETURN, "These groups change:", "truck 2 1"},
                      ButtonKeyCase{"SpaceOnInstall", kInstallId, VK_SPACE, "These groups change:", "truck 2 1"},
                      ButtonKeyCase{"EnterOnUndo", kUndoId, VK_RETURN,
                                    "Put the files back as they were before the last install?", "restore"},
                      ButtonKeyCase{"SpaceOnUndo", kUndoId, VK_SPACE,
                                    "Put the files back as they were before the last install?", "restore"},
                      ButtonKeyCase{"EnterOnBackToAsShipped", kShippedId, VK_RETURN,
                                    "Put the files back as the add-on shipped them?", "restore --original"},
                      ButtonKeyCase{"SpaceOnBackToAsShipped", kShippedId, VK_SPACE,
                                    "Put the files back as the add-on shipped them?", "restore --original"}),
    [](const ::testing::TestParamInfo<ButtonKeyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace window_test

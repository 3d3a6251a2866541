// The window a tool file makes, by the keyboard alone: choosing and installing, Enter and Space
// on each button doing what the focus shows, Esc on a box doing nothing, keys pressed before
// every group is made.
#include "addon.h"
#include "controlids.h"
#include "mnemonics.h"
#include "widetext.h"
#include "tool_file_addon.h"
#include "tool_file_driving.h"
#include "tool_window.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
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
    const std::vector<int> chosen{1, 3, 2};
    EXPECT_EQ(checkedValues(window, tool), chosen);

    pressKey(window, VK_RETURN);
    confirmInstall(window, tool);
    EXPECT_EQ(runProgram(kChangerExe, "--tool truck.toml truck " + valuesText(chosen), twin.path()), 0);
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
    EXPECT_EQ(missingGlyphs(question.text), L"") << "characters the box's font has no glyph for";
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

// ---- The focus, drawn after every kind of key --------------------------------------------------

struct FocusStep {
    enum Kind { Key, AccessKey, EscapeOnTheBox } kind;
    UINT key = 0;       // Key: the key, with `modifier` held
    UINT modifier = 0;
    int control = 0;    // AccessKey: the control whose underlined letter Alt presses
};

FocusStep key(UINT k, UINT modifier = 0) { return {FocusStep::Key, k, modifier, 0}; }
FocusStep accessKey(int control) { return {FocusStep::AccessKey, 0, 0, control}; }
const FocusStep kEscapeOnTheBox{FocusStep::EscapeOnTheBox, 0, 0, 0};

struct FocusCase {
    const char* name;
    std::vector<FocusStep> steps;
    int focused;  // the control that has the focus then
};

void PrintTo(const FocusCase& c, std::ostream* out) { *out << c.name; }

class ToolFileFocus : public ::testing::TestWithParam<FocusCase> {};

// A control of the window by its id: among the groups, or a button under them.
HWND controlOf(const ToolWindow& window, int id) {
    const HWND button = GetDlgItem(window.main(), id);
    return button ? button : viewControl(window, id);
}

// Whichever key moved it there, the focus is on the control it should be on and drawn there,
// and on no other control.
TEST_P(ToolFileFocus, IsDrawnOnTheControlThatHasIt) {
    const ToolShape shape{"focus", 2, 3, LabelKind::Short, 80, 60};
    ScratchFolder folder("focus");
    const auto generated = writeInstalledAddon(folder.path(), shape, {"2 2", "3 1"});
    ToolWindow window(generated->toolCase, folder.path());
    waitUntilIdle(window);
    for (const FocusStep& step : GetParam().steps) {
        if (step.kind == FocusStep::Key) pressKey(window, step.key, step.modifier);
        if (step.kind == FocusStep::AccessKey) {
            const UINT letter = accessKeyOf(controlOf(window, step.control));
            ASSERT_NE(letter, 0u) << "control " << step.control << " has no access key";
            pressKey(window, letter, VK_MENU);
        }
        if (step.kind == FocusStep::EscapeOnTheBox) {
            window.waitForBox();
            pressKey(window, VK_ESCAPE);
            ASSERT_FALSE(window.boxShown());
        }
    }
    const HWND expected = controlOf(window, GetParam().focused);
    EXPECT_EQ(focusedControl(window), expected) << "the focus is on control " << GetDlgCtrlID(focusedControl(window));

    std::vector<int> ids{kInstallId, kUndoId, kShippedId};
    for (std::size_t g = 0; g < shape.groups; ++g)
        for (std::size_t o = 0; o < shape.options; ++o) ids.push_back(radioId(g, o));
    std::vector<int> drawn;
    for (int tries = 0; tries < 50; ++tries, Sleep(40)) {
        const ToolWindow::Capture shot = window.capture();
        drawn.clear();
        for (int id : ids)
            if (showsFocusRectangle(shot, rectIn(controlOf(window, id), window.main()))) drawn.push_back(id);
        if (drawn == std::vector<int>{GetParam().focused}) break;
    }
    EXPECT_EQ(drawn, std::vector<int>{GetParam().focused}) << "the controls that show a focus rectangle";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ToolFileFocus,
    ::testing::Values(FocusCase{"AtTheStartOnTheFirstGroupsOption", {}, radioId(0, 2)},
                      FocusCase{"AfterArrowKeys", {key(VK_UP), key(VK_UP), key(VK_DOWN)}, radioId(0, 1)},
                      FocusCase{"AfterTab", {key(VK_TAB)}, radioId(1, 0)},
                      FocusCase{"AfterTabToTheInstallButton", {key(VK_TAB), key(VK_TAB)}, kInstallId},
                      FocusCase{"AfterShiftTabToTheLastButton", {key(VK_TAB, VK_SHIFT)}, kShippedId},
                      FocusCase{"AfterAnOptionsAccessKeyInItsGroup", {accessKey(radioId(0, 0))}, radioId(0, 0)},
                      FocusCase{"AfterAnOptionsAccessKeyInAnotherGroup", {accessKey(radioId(1, 2))}, radioId(1, 2)},
                      FocusCase{"AfterAGroupsAccessKeyOnItsChoice", {accessKey(boxId(1))}, radioId(1, 0)},
                      FocusCase{"AfterTheInstallsQuestionClosedByEscape",
                                {key(VK_UP), key(VK_RETURN), kEscapeOnTheBox}, radioId(0, 1)},
                      FocusCase{"AfterUndosQuestionClosedByEscape", {accessKey(kUndoId), kEscapeOnTheBox}, kUndoId}),
    [](const ::testing::TestParamInfo<FocusCase>& info) { return std::string(info.param.name); });

// ---- Keys pressed as soon as the window takes them ---------------------------------------------

// The window takes the keyboard once the groups in sight are made, and makes the others while it
// waits; keys pressed before they are all made reach them all the same.
struct EarlyKeysCase {
    const char* name;
    std::vector<std::pair<UINT, UINT>> keys;  // key, and the modifier held (0: none), pressed at once
    bool lastGroupsAccessKey;                 // then Alt and the last group's access key
    int focused;
};

void PrintTo(const EarlyKeysCase& c, std::ostream* out) { *out << c.name; }

class ToolFileEarlyKeys : public ::testing::TestWithParam<EarlyKeysCase> {};

// A button's label without its access key's mark.
std::string buttonLabel(const ToolWindow& window, int id) {
    wchar_t text[256] = L"";
    GetWindowTextW(window.control(id), text, 256);
    std::wstring label;
    for (const wchar_t* p = text; *p; ++p)
        if (*p != L'&' || *++p) label += *p;
    return changer::utf8(label);
}

// The last group whose label has an access key, and the key, as the window gives them: its
// labels in Tab's order, then its buttons'.
std::pair<std::size_t, wchar_t> lastGroupWithAnAccessKey(const ToolWindow& window, const changer::Tool& tool) {
    std::vector<std::string> labels;
    std::vector<std::size_t> groupAt;
    for (const changer::Group& group : tool.groups) {
        groupAt.push_back(labels.size());
        labels.push_back(group.label);
        for (const changer::Option& option : group.options) labels.push_back(option.label);
    }
    for (int id : {kInstallId, kUndoId, kShippedId}) labels.push_back(buttonLabel(window, id));
    const std::vector<std::string> keyed = changer::withMnemonics(labels);
    for (std::size_t g = tool.groups.size(); g-- > 0;) {
        const std::string& label = keyed[groupAt[g]];
        const std::size_t at = label.find('&');
        if (at != std::string::npos && at + 1 < label.size()) return {g, static_cast<wchar_t>(label[at + 1])};
    }
    throw std::runtime_error("no group label has an access key");
}

TEST_P(ToolFileEarlyKeys, ReachGroupsTheWindowHadNotMadeYet) {
    const EarlyKeysCase& c = GetParam();
    const ToolShape shape{"early", 32, 31, LabelKind::Short, 80, 60};
    ScratchFolder folder("early-keys");
    const auto generated = writeToolAddon(folder.path(), shape);
    ToolWindow window(generated->toolCase, folder.path());
    // Ready: the focus on one of its controls, not on the frame.
    const auto ready = [&] { return IsChild(window.main(), focusedControl(window)) != FALSE; };
    for (DWORD start = GetTickCount(); !ready() && GetTickCount() - start < kPatience;) Sleep(1);
    ASSERT_TRUE(ready());
    EXPECT_FALSE(GetDlgItem(viewOf(window), panelId(shape.groups - 1))) << "every group was made before the keys";
    std::vector<INPUT> inputs;
    const auto add = [&](UINT vk, bool up) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = static_cast<WORD>(vk);
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    const auto press = [&](UINT vk, UINT modifier) {
        if (modifier) add(modifier, false);
        add(vk, false);
        add(vk, true);
        if (modifier) add(modifier, true);
    };
    for (const auto& [vk, modifier] : c.keys) press(vk, modifier);
    int focused = c.focused;
    if (c.lastGroupsAccessKey) {
        const auto [group, letter] = lastGroupWithAnAccessKey(window, *generated->tool);
        press(static_cast<UINT>(VkKeyScanW(letter) & 0xFF), VK_MENU);
        focused = radioId(group, 0);
    }
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
    waitUntilIdle(window);
    const HWND expected = GetDlgItem(window.main(), focused) ? GetDlgItem(window.main(), focused) : viewControl(window, focused);
    EXPECT_EQ(focusedControl(window), expected) << "the focus is on control " << GetDlgCtrlID(focusedControl(window));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ToolFileEarlyKeys,
    ::testing::Values(EarlyKeysCase{"TabsPastTheGroupsInSight", std::vector<std::pair<UINT, UINT>>(12, {VK_TAB, 0}), false,
                                    radioId(12, 0)},
                      // Undo and Back are greyed on a fresh add-on: Tab passes them by.
                      EarlyKeysCase{"ShiftTabsFromTheInstallButtonBackToTheLastGroup",
                                    std::vector<std::pair<UINT, UINT>>(2, {VK_TAB, VK_SHIFT}), false, radioId(31, 0)},
                      EarlyKeysCase{"TheLastGroupsAccessKey", {}, true, 0}),
    [](const ::testing::TestParamInfo<EarlyKeysCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace window_test

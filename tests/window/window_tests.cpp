// The real programs under Wine, driven from outside as a user would: what the window shows,
// what each click does to it, and what the install leaves on disk.
#include "addon.h"
#include "files.h"
#include "install.h"
#include "layout.h"
#include "parts.h"
#include "tool_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <stdexcept>

namespace window_test {
namespace {

using changer::Tool;

// Value-parameterised tests get their instantiation and parameter in these two names, such as
// suite "EveryTool/Choosing" and a test name ending in "/rims", so each case has a name of its
// own. GoogleTest returns a null info when no test is running, so this must be called, and a
// Workspace made, only from within a test.
std::string currentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "-" + info->name();
}

// The add-on as written, made once for the whole run.
const fs::path& pristineAddon() {
    // Function statics are initialised on the first call, in this order, and live until the
    // program ends. The comma expression turns the writeAddon call into an initialiser that runs
    // once. If it throws, the next call tries the writing again in the same folder.
    static const ScratchFolder folder("pristine");
    static const bool written = (writeAddon(folder.path()), true);
    (void)written;
    return folder.path();
}

// An add-on folder for the window and a twin of it for the install run directly.
struct Workspace {
    // Members are initialised in the order they are declared: the scratch folder must come before
    // the two paths built from it, and the constructor's copying runs last. Tests declare their
    // Workspace before their ToolWindow, so the tool is ended before the folder it runs in goes
    // out of scope.
    ScratchFolder scratch{currentTestName()};
    fs::path addon = scratch.path() / "addon";
    fs::path twin = scratch.path() / "twin";
    const fs::path& pristine = pristineAddon();
    Workspace() {
        copyFolder(pristine, addon);
        copyFolder(pristine, twin);
    }
};

// In client coordinates left and top are 0, so right and bottom are the width and height. The
// rectangle can therefore be intersected directly with panel and control rectangles, which are in
// client coordinates too.
RECT clientRect(const ToolWindow& window) {
    RECT r;
    GetClientRect(window.main(), &r);
    return r;
}

// One visible point per panel.
std::vector<POINT> panelPoints(const Tool& tool, const ToolWindow& window) {
    std::vector<POINT> points;
    const RECT client = clientRect(window);
    // The points come out in group order, the order in which expectShows pairs them with
    // panelColours. The whole client area is given as the area here, where PanelPicture passes one
    // panel or a strip of it.
    for (std::size_t g = 0; g < tool.groups.size(); ++g) points.push_back(visiblePanelPoint(tool, g, client, client));
    return points;
}

// Every panel shows the picture of its group's choice and every radio button's check mark
// says whether it is its group's choice.
void expectShows(const ToolWindow& window, const Tool& tool, const std::vector<int>& chosen, const fs::path& folder) {
    // A choice is 0 for none, otherwise the option's index plus one: with chosen[g] == 2 only
    // options[1] may be checked, and with 0 no option of the group may be. The pixels are waited
    // for, since the tool paints on its own time, and compared as hex text so that a failure
    // prints the colours seen last beside the wanted ones.
    const std::vector<COLORREF> wanted = panelColours(tool, chosen, folder);
    EXPECT_EQ(hex(window.waitForPixels(panelPoints(tool, window), wanted)), hex(wanted)) << "panels, in group order";
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        const auto& options = tool.groups[g].options;
        for (std::size_t o = 0; o < options.size(); ++o)
            EXPECT_EQ(window.checked(options[o].controlId), chosen[g] == static_cast<int>(o + 1))
                << tool.groups[g].label << " / " << options[o].label;
    }
}

// Clicks one option per group, in group order. A 0 is skipped, not undone: a group that already
// has a choice keeps it, so this can add or replace choices but never clear one.
void chooseAll(const ToolWindow& window, const Tool& tool, const std::vector<int>& chosen) {
    for (std::size_t g = 0; g < tool.groups.size(); ++g)
        if (chosen[g] != 0) window.choose(controlId(tool, g, chosen[g]));
}

// Presses install, expects one box with this icon, answers it and returns its text.
std::string pressInstallAndAnswer(const ToolWindow& window, Icon icon) {
    // The press is posted and returns before the tool has acted on it, so the box has to be waited
    // for; waitForBox throws if none comes. Since answer returns only once the box is gone, a
    // caller may go on to the next press or look at the window straight away.
    window.pressInstall();
    const Box box = window.waitForBox();
    EXPECT_STREQ(iconName(box.icon), iconName(icon)) << box.text;
    window.answer(box);
    return box.text;
}

// The install went through: the success box, exit code 0, and the folder just as the install
// run directly on the twin leaves it.
void expectInstalled(const ToolCase& tc, const ToolWindow& window, const Workspace& ws, const fs::path& folder,
                     const std::vector<int>& chosen) {
    // The order matters: the box must be answered before the tool can exit, and the folder is
    // compared only after the exit has been waited for. The twin must be in the same state as the
    // folder was before the press, or the two differ for reasons other than the install. A
    // successful call ends the tool, so it has to be a test's last use of the window.
    EXPECT_EQ(pressInstallAndAnswer(window, Icon::Information), tc.tool->window.success);
    EXPECT_EQ(window.waitForExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(installIn(tc, ws.twin, chosen).ok());
    // Comparing with an empty list, instead of testing for emptiness, makes a failure print the
    // differing files.
    EXPECT_EQ(differences(snapshot(ws.twin), snapshot(folder)), std::vector<std::string>{});
}

// GoogleTest appends this to the test's name and accepts only letters, digits and underscores,
// without duplicates, so the tools' names must keep to that.
std::string toolParamName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

// ---- The window as made ---------------------------------------------------------------------

class WindowLayout : public ::testing::TestWithParam<std::string> {};

// Compares a freshly started window with the tool's tables: first the frame, class and styles,
// then its child windows one by one, then one background pixel. Nothing is clicked, so the check
// marks read here are the ones the tool starts with.
TEST_P(WindowLayout, WindowAndEveryControlAreAsTheTablesSay) {
    const ToolCase& tc = toolCase(GetParam());
    const auto& shape = tc.tool->window;
    Workspace ws;
    ToolWindow window(tc, ws.addon);

    char text[256] = "";
    GetClassNameA(window.main(), text, sizeof text);
    EXPECT_STREQ(text, shape.className);
    GetWindowTextA(window.main(), text, sizeof text);
    EXPECT_STREQ(text, shape.title);
    RECT frame;
    GetWindowRect(window.main(), &frame);
    const RECT wantedFrame = toRect(shape.frame);
    EXPECT_TRUE(EqualRect(&frame, &wantedFrame)) << frame.left << "," << frame.top << " " << frame.right - frame.left
                                                 << "x" << frame.bottom - frame.top;
    // Only the bits of an ordinary resizable, visible window are compared; other style bits may be
    // set without failing. The controls further down are held to their exact style.
    const DWORD style = GetWindowLongA(window.main(), GWL_STYLE);
    EXPECT_EQ(style & (WS_OVERLAPPEDWINDOW | WS_VISIBLE), DWORD(WS_OVERLAPPEDWINDOW | WS_VISIBLE));
    EXPECT_EQ(GetClassLongA(window.main(), GCL_STYLE), 0u);
    EXPECT_EQ(GetMenu(window.main()), nullptr);

    // In creation order, which is also the order the radio groups are told apart by.
    const std::vector<ControlLayout> wanted = controlLayouts(*tc.tool);
    // Counts the child windows and indexes the wanted list at the same time. The ASSERT in the
    // loop stops before wanted[i] could be read past its end when there are too many controls, and
    // the comparison after the loop catches too few.
    std::size_t i = 0;
    for (HWND child = GetWindow(window.main(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT), ++i) {
        ASSERT_LT(i, wanted.size()) << "more controls than the tables have";
        const ControlLayout& w = wanted[i];
        SCOPED_TRACE(std::string("control ") + std::to_string(i) + " \"" + w.text + "\"");
        GetClassNameA(child, text, sizeof text);
        EXPECT_STREQ(text, "Button");
        GetWindowTextA(child, text, sizeof text);
        EXPECT_STREQ(text, w.text);
        EXPECT_EQ(GetDlgCtrlID(child), w.id);
        RECT r;
        GetWindowRect(child, &r);
        // GetWindowRect gives screen coordinates while the tables' rectangles are relative to the
        // client area. A RECT is laid out as two POINTs, hence the cast and the count of 2.
        MapWindowPoints(nullptr, window.main(), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_TRUE(EqualRect(&r, &w.rect)) << r.left << "," << r.top << " " << r.right - r.left << "x"
                                            << r.bottom - r.top;
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE)), w.style);
        EXPECT_EQ(GetWindowLongA(child, GWL_EXSTYLE), 0);
        // Works for every button in the list: one that has no check state answers 0, which is also
        // BST_UNCHECKED.
        EXPECT_EQ(SendMessageA(child, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    }
    EXPECT_EQ(i, wanted.size());

    // Outside the panels and controls the window shows its background colour.
    const POINT corner{2, 2};
    // This point has to stay clear of all panels and controls; a layout that puts something in the
    // top left corner needs another point here.
    EXPECT_EQ(hex(window.pixel(corner)), hex(GetSysColor(COLOR_BTNFACE)));
}

INSTANTIATE_TEST_SUITE_P(EveryTool, WindowLayout, ::testing::ValuesIn(toolNames()), toolParamName);

// ---- Choosing ---------------------------------------------------------------------------------

class Choosing : public ::testing::TestWithParam<std::string> {};

// Keeps the expected choices in `chosen` and updates them with each click, then checks all groups,
// not just the clicked one, so a click that disturbs another group's picture or check mark fails
// at once. After the first pass each group stands at its last option, after the second at its
// first, and that final state is what gets installed.
TEST_P(Choosing, EachClickShowsItsPreviewAndMovesOnlyItsGroupsCheckMark) {
    const ToolCase& tc = toolCase(GetParam());
    const Tool& tool = *tc.tool;
    Workspace ws;
    ToolWindow window(tc, ws.addon);
    std::vector<int> chosen(tool.groups.size(), 0);
    {
        SCOPED_TRACE("placeholders before any choice");
        expectShows(window, tool, chosen, ws.addon);
    }
    // Every option of every group in turn: the last click in a group wins.
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        for (std::size_t o = 0; o < tool.groups[g].options.size(); ++o) {
            SCOPED_TRACE(std::string(tool.groups[g].label) + " / " + tool.groups[g].options[o].label);
            window.choose(tool.groups[g].options[o].controlId);
            chosen[g] = static_cast<int>(o + 1);
            expectShows(window, tool, chosen, ws.addon);
        }
    }
    // The same option twice, back to the first one of each group.
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        SCOPED_TRACE(std::string(tool.groups[g].label) + ": first option twice");
        // The second click lands on a button that is already checked; it must neither clear the
        // choice nor change the picture.
        window.choose(controlId(tool, g, 1));
        window.choose(controlId(tool, g, 1));
        chosen[g] = 1;
        expectShows(window, tool, chosen, ws.addon);
    }
    // The choices made are the ones installed.
    expectInstalled(tc, window, ws, ws.addon, chosen);
}

INSTANTIATE_TEST_SUITE_P(EveryTool, Choosing, ::testing::ValuesIn(toolNames()), toolParamName);

// ---- Panels whose picture is smaller or missing -----------------------------------------------

enum class Picture { Smaller, Missing, PlaceholderMissing };

// One panel to test: `group` indexes the tool's groups, `picture` says what is done to that
// group's files before the tool starts, and `name` becomes the end of the test's name, so it must
// be unique and alphanumeric.
struct PictureCase {
    const char* tool;
    std::size_t group;
    Picture picture;
    const char* name;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class PanelPicture : public ::testing::TestWithParam<PictureCase> {};

// The files are altered before the tool starts, so it never sees the originals. The first option's
// preview or the placeholder is the one altered; the second option's preview stays whole and
// serves at the end to show that the panel recovers. The group therefore needs at least two
// options.
TEST_P(PanelPicture, ShowsWhatThereIsAndBackgroundAroundIt) {
    const PictureCase& c = GetParam();
    const ToolCase& tc = toolCase(c.tool);
    const Tool& tool = *tc.tool;
    const changer::Group& group = tool.groups[c.group];
    const char* preview = group.options[0].preview;
    // The small picture's colour must differ from the background and from the placeholder's
    // colour, or its check would pass without the picture having been drawn.
    const COLORREF small = RGB(12, 34, 56), background = GetSysColor(COLOR_BTNFACE);
    constexpr int kSmallWidth = 40, kSmallHeight = 60;
    Workspace ws;
    if (c.picture == Picture::Smaller) writePicture(ws.addon / preview, kSmallWidth, kSmallHeight, small);
    if (c.picture == Picture::Missing) fs::remove(ws.addon / preview);
    if (c.picture == Picture::PlaceholderMissing) fs::remove(ws.addon / group.placeholder);
    ToolWindow window(tc, ws.addon);
    const RECT client = clientRect(window), panel = panelRect(group);
    const POINT anywhere = visiblePanelPoint(tool, c.group, panel, client);

    // With no placeholder to draw, the panel must look like the window around it before any choice
    // is made.
    if (c.picture == Picture::PlaceholderMissing) {
        EXPECT_EQ(hex(window.waitForPixels({anywhere}, {background})), hex(background));
    } else {
        // A full-size placeholder first, so whatever it leaves behind would show.
        EXPECT_EQ(hex(window.waitForPixels({anywhere}, {colourOf(group.placeholder)})), hex(colourOf(group.placeholder)));
        window.choose(group.options[0].controlId);
        // The small picture is expected in the panel's top left corner. For a panel from (0,0) to
        // (200,150) it covers (0,0) to (40,60), `beside` is (40,0) to (200,150) and `below` is
        // (0,60) to (200,150). The two strips overlap in the lower right corner and together make
        // up the rest of the panel.
        const RECT smallRect{panel.left, panel.top, panel.left + kSmallWidth, panel.top + kSmallHeight};
        const RECT beside{smallRect.right, panel.top, panel.right, panel.bottom};
        const RECT below{panel.left, smallRect.bottom, panel.right, panel.bottom};
        std::vector<POINT> points{visiblePanelPoint(tool, c.group, beside, client),
                                  visiblePanelPoint(tool, c.group, below, client)};
        // Runs parallel to `points`, so an entry added to one needs its partner in the other. When
        // the preview is missing, just the two background points are checked; a smaller one adds a
        // point inside the picture itself.
        std::vector<COLORREF> wanted{background, background};
        if (c.picture == Picture::Smaller) {
            points.push_back(visiblePanelPoint(tool, c.group, smallRect, client));
            wanted.push_back(small);
        }
        EXPECT_EQ(hex(window.waitForPixels(points, wanted)), hex(wanted));
    }
    // A full picture afterwards fills the panel again.
    window.choose(group.options[1].controlId);
    const COLORREF full = colourOf(group.options[1].preview);
    EXPECT_EQ(hex(window.waitForPixels({anywhere}, {full})), hex(full));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PanelPicture,
    ::testing::Values(PictureCase{"rims", 0, Picture::Smaller, "RimsTarmacSmaller"},
                      PictureCase{"parts", changer::kMirrorGroup, Picture::Smaller, "PartsMirrorSmaller"},
                      PictureCase{"rims", 2, Picture::Missing, "RimsSnowMissing"},
                      PictureCase{"rims", 1, Picture::PlaceholderMissing, "RimsGravelPlaceholderMissing"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Controls inside the panels ---------------------------------------------------------------

class ControlsOverPanels : public ::testing::TestWithParam<std::string> {};

// Looks for picture colours where a control lies over a panel: a single such pixel means the
// picture was painted across the control. The last options are chosen first and expectShows waits
// for their pictures, so the capture is taken after the panels were painted.
TEST_P(ControlsOverPanels, StayDrawnWhenThePanelsArePainted) {
    const ToolCase& tc = toolCase(GetParam());
    const Tool& tool = *tc.tool;
    Workspace ws;
    ToolWindow window(tc, ws.addon);
    const std::vector<int> chosen = choices(tool, Pattern::Last);
    chooseAll(window, tool, chosen);
    expectShows(window, tool, chosen, ws.addon);

    // Collects the colours of all pictures, not just of those chosen, so the remains of a
    // placeholder over a control are found as well.
    std::vector<COLORREF> pictures;
    for (const auto& [path, colour] : pictureColours()) pictures.push_back(colour);
    const ToolWindow::Capture shown = window.capture();
    const RECT client{0, 0, shown.width, shown.height};
    int checkedPoints = 0;
    for (const ControlLayout& control : controlLayouts(tool)) {
        for (const changer::Group& group : tool.groups) {
            RECT overlap;
            const RECT panel = panelRect(group);
            // The first intersection finds the part of the control inside the panel, the second
            // cuts it to the client area. That second cut is needed because Capture::at does no
            // range check and the capture holds no pixels outside the client area. A panel
            // spanning x 100 to 300 and a control spanning 250 to 350 leave 250 to 300 to look at.
            if (!IntersectRect(&overlap, &panel, &control.rect) || !IntersectRect(&overlap, &overlap, &client)) continue;
            int pictured = 0;
            for (int y = overlap.top; y < overlap.bottom; ++y)
                for (int x = overlap.left; x < overlap.right; ++x, ++checkedPoints)
                    pictured += std::find(pictures.begin(), pictures.end(), shown.at(x, y)) != pictures.end();
            EXPECT_EQ(pictured, 0) << "pixels of a picture over \"" << control.text << "\" inside the panel of "
                                   << group.label;
        }
    }
    // Without this the test would pass with nothing checked if no control overlapped a panel.
    EXPECT_GT(checkedPoints, 0) << "the tables put no control inside a panel";
}

INSTANTIATE_TEST_SUITE_P(EveryTool, ControlsOverPanels, ::testing::ValuesIn(toolNames()), toolParamName);

// ---- The warning while a group is unchosen ----------------------------------------------------

constexpr int kNoneChosen = -1;

struct WarningCase {
    const char* tool;
    int leftOut;  // the one group left unchosen, or kNoneChosen
    const char* name;
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

class WarningWhileUnchosen : public ::testing::TestWithParam<WarningCase> {};

// Presses install with one or all groups unchosen and expects a warning that changes nothing, then
// completes the choices in the same window and installs. The snapshot is taken before the tool
// starts, so anything written at its start would show as well.
TEST_P(WarningWhileUnchosen, OneWarningPerPressKeepsWindowChoicesAndFiles) {
    const WarningCase& c = GetParam();
    const ToolCase& tc = toolCase(c.tool);
    const Tool& tool = *tc.tool;
    Workspace ws;
    const Snapshot before = snapshot(ws.addon);
    ToolWindow window(tc, ws.addon);
    const std::vector<int> all = choices(tool, Pattern::Mixed);
    std::vector<int> chosen(all.size(), 0);
    // With leftOut 0, group 0 stays at 0 and the others take their choice from `all`; with
    // kNoneChosen the condition fails for every group and all stay at 0.
    for (std::size_t g = 0; g < all.size(); ++g)
        if (c.leftOut != kNoneChosen && static_cast<int>(g) != c.leftOut) chosen[g] = all[g];
    chooseAll(window, tool, chosen);

    // The second press shows that a warning leaves the tool ready to warn again. boxShown looks
    // only after the tool has handled everything sent to it, so a second box caused by the same
    // press would be up by then.
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE("press " + std::to_string(press));
        EXPECT_EQ(pressInstallAndAnswer(window, Icon::Warning), tool.window.warning);
        EXPECT_FALSE(window.boxShown()) << "a second box for one press";
        EXPECT_TRUE(window.isOpen());
        expectShows(window, tool, chosen, ws.addon);
        EXPECT_EQ(differences(before, snapshot(ws.addon)), std::vector<std::string>{});
    }
    // The choices kept are the ones installed once the rest are made.
    chooseAll(window, tool, all);
    expectInstalled(tc, window, ws, ws.addon, all);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WarningWhileUnchosen,
    ::testing::Values(WarningCase{"parts", kNoneChosen, "PartsNothingChosen"},
                      WarningCase{"parts", 0, "PartsFirstGroupLeft"},
                      WarningCase{"parts", changer::kExtraLightsGroup, "PartsExtraLightsLeft"},
                      WarningCase{"parts", changer::kMirrorGroup, "PartsLastGroupLeft"},
                      WarningCase{"rims", kNoneChosen, "RimsNothingChosen"},
                      WarningCase{"rims", 0, "RimsFirstGroupLeft"}, WarningCase{"rims", 2, "RimsLastGroupLeft"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A complete install -------------------------------------------------------------------------

struct InstallCase {
    const char* tool;
    Pattern pattern;
};

void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.tool << patternName(c.pattern); }

class Installing : public ::testing::TestWithParam<InstallCase> {};

// Checks the install in two ways: against the twin, and against the tool's own list of files it
// writes. The second check is needed because the twin runs the same install, so a file wrongly
// written in both folders would not show up as a difference between them.
TEST_P(Installing, WritesExactlyTheInstallsFilesSaysSoAndExitsWithZero) {
    const ToolCase& tc = toolCase(GetParam().tool);
    Workspace ws;
    const Snapshot before = snapshot(ws.addon);
    ToolWindow window(tc, ws.addon);
    const std::vector<int> chosen = choices(*tc.tool, GetParam().pattern);
    chooseAll(window, *tc.tool, chosen);
    expectInstalled(tc, window, ws, ws.addon, chosen);

    std::vector<std::string> written;
    // Cuts each line at its last space, which drops the closing word and keeps the path; a path
    // that itself contains spaces stays whole. Both lists are then sorted, since only which files
    // were touched matters, and a missing file fails just as an extra one does.
    for (const std::string& change : differences(before, snapshot(ws.addon)))
        written.push_back(change.substr(0, change.rfind(' ')));
    std::vector<std::string> wanted = tc.written;
    std::sort(written.begin(), written.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(written, wanted);
}

INSTANTIATE_TEST_SUITE_P(Cases, Installing,
                         ::testing::Values(InstallCase{"parts", Pattern::First}, InstallCase{"parts", Pattern::Last},
                                           InstallCase{"parts", Pattern::Mixed}, InstallCase{"rims", Pattern::First},
                                           InstallCase{"rims", Pattern::Last}, InstallCase{"rims", Pattern::Mixed}),
                         [](const auto& info) {
                             return std::string(info.param.tool) + patternName(info.param.pattern);
                         });

// ---- Closing instead of installing ----------------------------------------------------------------

enum class BeforeClosing { Nothing, SomeChoices, AWarning };

struct CloseCase {
    const char* tool;
    BeforeClosing before;
    const char* name;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class Closing : public ::testing::TestWithParam<CloseCase> {};

// Closes the window from three starting points: untouched, partly chosen, and after an answered
// warning. In each, exit code 0 must come without a box having to be answered, and the folder must
// equal the snapshot taken before the start.
TEST_P(Closing, FromTheTitleBarExitsWithZeroWithoutMessageOrFileWritten) {
    const CloseCase& c = GetParam();
    const ToolCase& tc = toolCase(c.tool);
    Workspace ws;
    const Snapshot before = snapshot(ws.addon);
    ToolWindow window(tc, ws.addon);
    std::vector<int> chosen = choices(*tc.tool, Pattern::Mixed);
    // Clears all choices for the untouched case; chooseAll then clicks nothing. The line after it
    // leaves the last group unchosen in the other cases too, so no case here could install.
    if (c.before == BeforeClosing::Nothing) chosen.assign(chosen.size(), 0);
    chosen.back() = 0;  // one group left, so a press warns
    chooseAll(window, *tc.tool, chosen);
    if (c.before == BeforeClosing::AWarning) {
        EXPECT_EQ(pressInstallAndAnswer(window, Icon::Warning), tc.tool->window.warning);
    }

    window.closeFromTitleBar();
    // A box would hold the program open.
    EXPECT_EQ(window.waitForExit(), std::optional<DWORD>(0));
    EXPECT_EQ(differences(before, snapshot(ws.addon)), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, Closing,
                         ::testing::Values(CloseCase{"parts", BeforeClosing::Nothing, "PartsUntouched"},
                                           CloseCase{"parts", BeforeClosing::SomeChoices, "PartsAfterChoices"},
                                           CloseCase{"parts", BeforeClosing::AWarning, "PartsAfterWarning"},
                                           CloseCase{"rims", BeforeClosing::Nothing, "RimsUntouched"},
                                           CloseCase{"rims", BeforeClosing::AWarning, "RimsAfterWarning"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- An install that cannot complete --------------------------------------------------------------

enum class Fault { ReadOnlySettings, ReadOnlySecondarySettings, MissingSnippet, OutsideTheAddon, SettingsInUse,
                   DataAfterEndMark, AnotherInstall };

// The box's advice, as the player reads it: a sentence, and whether pressing the button again
// is part of it.
struct Advice {
    const char* sentence;
    // Also decides how `sentence` is written: when true it must end without a full stop, because
    // expectedAdvice goes on with ", then press ..."; when false it is compared exactly as it
    // stands.
    bool pressAgain;
};
constexpr Advice kClearReadOnly{"Clear the read-only mark of the files named above (right-click, Properties)", true};
constexpr Advice kReinstall{
    "Reinstall the add-on, or run \"changer check\" in its folder to see what is wrong with its files.", false};
constexpr Advice kStartInAddon{"Close the tool and start it from the add-on's folder (a shortcut needs that folder as "
                               "its \"Start in\"); if that is the folder, reinstall the add-on.",
                               false};
constexpr Advice kCloseHolder{"Close the game or editor that has these files open", true};
constexpr Advice kWait{"Wait until the other install has finished", true};

struct FaultCase {
    const char* tool;
    Fault fault;
    const char* name;
    Advice advice;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// What a fault needs held while it lasts: another install's folder lock, another program's
// open handle.
struct Held {
    // Tests declare a Held after their Workspace, so the destructor lets go of locks and handles
    // before the folders go out of scope, even when a test leaves early by an exception. release
    // may be called repeatedly: once the lists are empty it does nothing.
    std::vector<std::unique_ptr<changer::FolderLock>> locks;
    std::vector<HANDLE> handles;
    ~Held() { release(); }
    void release() {
        locks.clear();
        for (HANDLE h : handles) CloseHandle(h);
        handles.clear();
    }
    void lock(const fs::path& folder) {
        char previous[MAX_PATH];
        // acquire is given no folder, so the folder is made the current directory around the call.
        // That directory belongs to the whole process: lock must not run while another thread,
        // such as the direct install, depends on it.
        GetCurrentDirectoryA(MAX_PATH, previous);
        if (!SetCurrentDirectoryA(folder.string().c_str())) throw std::runtime_error("cannot enter " + folder.string());
        auto held = std::make_unique<changer::FolderLock>();
        changer::IoFailure why;
        // A wait of 0 ms means a folder already locked fails at once. The previous directory is
        // restored before the result is looked at, so the throw below does not leave the test
        // program in the wrong folder.
        const bool locked = held->acquire(std::chrono::milliseconds(0), why);
        SetCurrentDirectoryA(previous);
        if (!locked) throw std::runtime_error("cannot lock " + folder.string());
        locks.push_back(std::move(held));
    }
    // Open for reading and shared for reading only, as a game or an editor holds a file.
    void open(const fs::path& file) {
        // Sharing for reading alone makes others' attempts to open the file for writing or
        // deleting fail until the handle is closed, while reading it, as snapshot does, still
        // works.
        const HANDLE h = CreateFileA(file.string().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + file.string());
        handles.push_back(h);
    }
};

// The lines after the outcome, up to the notes.
std::string adviceOf(const std::string& text) {
    // From "...\nNothing was changed.\nClose it\n\nnotes" this returns "Close it". Without the
    // outcome line the result is empty, which matches no expected advice, so the comparison fails.
    // Without a blank line after the advice, all the remaining text is returned.
    const std::string outcome = "Nothing was changed.\n";
    const std::size_t at = text.find(outcome);
    if (at == std::string::npos) return "";
    const std::string after = text.substr(at + outcome.size());
    return after.substr(0, after.find("\n\n"));
}

// For kWait this gives: Wait until the other install has finished, then press "..." again. The
// quoted part is the tool's own button label, so each tool's message is expected to name its own
// button.
std::string expectedAdvice(const Advice& advice, const Tool& tool) {
    if (!advice.pressAgain) return advice.sentence;
    return std::string(advice.sentence) + ", then press \"" + tool.window.buttonLabel + "\" again.";
}

class FailedInstall : public ::testing::TestWithParam<FaultCase> {};

// Puts the same fault into the tool's folder and the twin, expects the tool and the direct install
// both to fail without changing a file, then mends both folders and presses again in the same
// window. The choices are not clicked a second time, so the final install also proves that the
// failure kept them.
TEST_P(FailedInstall, ErrorNamesTheFileAndWhatToDoWindowAndChoicesStayAndAPressAfterMendingInstalls) {
    const FaultCase& c = GetParam();
    const ToolCase& tc = toolCase(c.tool);
    const Tool& tool = *tc.tool;
    const std::vector<int> chosen = choices(tool, Pattern::Mixed);
    Workspace ws;
    // Outside the add-on the tool starts in an empty folder; so does the install run directly.
    const fs::path folder = c.fault == Fault::OutsideTheAddon ? ws.scratch.path() / "elsewhere" : ws.addon;
    if (c.fault == Fault::OutsideTheAddon) {
        // The twin is emptied too, so that the direct install meets the same situation as the tool
        // and the two folders can still be compared.
        fs::remove_all(ws.twin);
        fs::create_directories(ws.twin);
        fs::create_directories(folder);
    }
    // Choices count from 1, so the chosen option is at index chosen[0] - 1; the pattern must
    // therefore give group 0 a choice. Removing the snippet of an unchosen option might not
    // disturb the install at all.
    const std::string snippet = tool.groups[0].options[chosen[0] - 1].snippet;
    std::string culprit;
    Held held;
    // Besides causing the fault this sets `culprit`, the text the error box must contain. It runs
    // once for each folder and sets the same text both times.
    auto breakIt = [&](const fs::path& dir) {
        switch (c.fault) {
        case Fault::ReadOnlySettings: setReadOnly(dir / (culprit = changer::kMainSettings), true); break;
        case Fault::ReadOnlySecondarySettings: setReadOnly(dir / (culprit = changer::kSecondarySettings), true); break;
        case Fault::MissingSnippet: fs::remove(dir / (culprit = snippet)); break;
        case Fault::OutsideTheAddon: culprit = changer::kMainSettings; break;
        case Fault::SettingsInUse: held.open(dir / (culprit = changer::kMainSettings)); break;
        case Fault::DataAfterEndMark: {
            // Append mode keeps the file's own content in front, and binary mode writes the 0x1A
            // byte and the line end exactly as given.
            std::ofstream(dir / (culprit = changer::kMainSettings), std::ios::binary | std::ios::app) << "\x1A kept\r\n";
            break;
        }
        case Fault::AnotherInstall:
            held.lock(dir);
            culprit = "another install is running in this folder";
            break;
        }
    };
    // Undoes breakIt and needs the `culprit` it set. For the two held faults the first call
    // releases both folders and the second finds nothing left to do. A missing snippet can be
    // copied plainly because its target is absent, and an outside folder becomes a full add-on.
    auto mendIt = [&](const fs::path& dir) {
        switch (c.fault) {
        case Fault::ReadOnlySettings:
        case Fault::ReadOnlySecondarySettings: setReadOnly(dir / culprit, false); break;
        case Fault::MissingSnippet: fs::copy_file(ws.pristine / snippet, dir / snippet); break;
        case Fault::OutsideTheAddon: copyFolder(ws.pristine, dir); break;
        case Fault::SettingsInUse:
        case Fault::AnotherInstall: held.release(); break;
        case Fault::DataAfterEndMark:
            // Written, not copied: MinGW's copy_file will not overwrite under Wine.
            std::ofstream(dir / culprit, std::ios::binary | std::ios::trunc) << readFile(ws.pristine / culprit);
            break;
        }
    };
    breakIt(folder);
    breakIt(ws.twin);
    // Taken after the fault is in place, so the fault itself does not count as a change; only what
    // the tool does afterwards would.
    const Snapshot before = snapshot(folder);

    ToolWindow window(tc, folder);
    chooseAll(window, tool, chosen);
    // The install run directly in the twin folder goes on meanwhile: the faults that wait (for
    // another install's lock, for a file in use) then wait once, not twice.
    auto direct = std::async(std::launch::async, [&] { return installIn(tc, ws.twin, chosen); });
    const std::string text = pressInstallAndAnswer(window, Icon::Error);
    const bool directInstalled = direct.get().ok();
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // text begins with the sentence.
    EXPECT_EQ(text.rfind("The install did not complete:\n", 0), 0u) << text;
    EXPECT_NE(text.find(culprit), std::string::npos) << text;
    EXPECT_NE(text.find("Nothing was changed."), std::string::npos) << text;
    EXPECT_EQ(adviceOf(text), expectedAdvice(c.advice, tool)) << text;
    if (c.fault == Fault::OutsideTheAddon) {
        // One line naming the folder instead of one for every file the install looked for.
        EXPECT_NE(text.find(std::string("\n") + changer::kMainSettings + " is not in " + folder.string() +
                            ", the folder the tool runs in.\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("not found"), std::string::npos) << text;
        // Nor is the install started there: no lock file is left in a folder that is not the add-on's.
        EXPECT_FALSE(fs::exists(folder / changer::kLockFile)) << text;
    }
    EXPECT_EQ(differences(snapshot(folder), before), std::vector<std::string>{});
    EXPECT_FALSE(window.boxShown());
    EXPECT_TRUE(window.isOpen());
    expectShows(window, tool, chosen, folder);
    // The window did what the install does, no more: what it leaves unchanged stays so.
    EXPECT_FALSE(directInstalled);
    EXPECT_EQ(differences(snapshot(ws.twin), snapshot(folder)), std::vector<std::string>{});
    // The count guards the `at` call, which throws for a file that is not in the snapshot, as in
    // the empty folder outside the add-on.
    if (before.count(changer::kMainSettings) && c.fault != Fault::ReadOnlySecondarySettings) {
        EXPECT_EQ(readFile(folder / changer::kMainSettings), before.at(changer::kMainSettings));
    }

    // Both folders have to be mended before the last step, since expectInstalled runs the direct
    // install in the twin and compares the results. It is given `folder`, which is not ws.addon
    // when the tool was started outside the add-on.
    mendIt(folder);
    mendIt(ws.twin);
    expectInstalled(tc, window, ws, folder, chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedInstall,
    ::testing::Values(FaultCase{"parts", Fault::ReadOnlySettings, "PartsReadOnlySettings", kClearReadOnly},
                      FaultCase{"parts", Fault::ReadOnlySecondarySettings, "PartsReadOnlySecondarySettings",
                                kClearReadOnly},
                      FaultCase{"parts", Fault::MissingSnippet, "PartsMissingSnippet", kReinstall},
                      FaultCase{"parts", Fault::OutsideTheAddon, "PartsOutsideTheAddon", kStartInAddon},
                      FaultCase{"parts", Fault::SettingsInUse, "PartsSettingsInUse", kCloseHolder},
                      FaultCase{"parts", Fault::DataAfterEndMark, "PartsDataAfterEndMark", kReinstall},
                      FaultCase{"parts", Fault::AnotherInstall, "PartsAnotherInstall", kWait},
                      FaultCase{"rims", Fault::ReadOnlySettings, "RimsReadOnlySettings", kClearReadOnly},
                      FaultCase{"rims", Fault::MissingSnippet, "RimsMissingSnippet", kReinstall},
                      FaultCase{"rims", Fault::OutsideTheAddon, "RimsOutsideTheAddon", kStartInAddon},
                      FaultCase{"rims", Fault::SettingsInUse, "RimsSettingsInUse", kCloseHolder}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Waiting for another install ------------------------------------------------------------------

// The cursor the foreground thread (the tool's, once its window is up) shows. Under Wine a
// cursor handle of another process cannot be looked into (GetIconInfo fails), nor is the class
// cursor told to another process, so the wait cursor is told by its being neither the cursor
// the pointer finds over the window nor none.
HCURSOR shownCursor() {
    // GetCursorInfo fails unless cbSize is set beforehand. A null result stands both for a failed
    // call and for no cursor, and callers treat the two alike.
    CURSORINFO info = {};
    info.cbSize = sizeof info;
    return GetCursorInfo(&info) ? info.hCursor : nullptr;
}

// Learns the window's ordinary cursor first, presses install while the folder is locked, watches
// for a different cursor, then frees the folder and expects success. The steps of expectInstalled
// are written out here because the cursor has to be looked at between the press and the answer to
// the box.
TEST(WaitingForAnotherInstall, ShowsTheWaitCursorThenInstallsOnceTheFolderIsFree) {
    const ToolCase& tc = toolCase("rims");
    const Tool& tool = *tc.tool;
    Workspace ws;
    Held another;
    another.lock(ws.addon);
    // The twin is locked for the same period, so both folders have gone through the same steps
    // when they are compared at the end. It is free again before the direct install runs there.
    another.lock(ws.twin);
    ToolWindow window(tc, ws.addon);
    const std::vector<int> chosen = choices(tool, Pattern::Mixed);
    chooseAll(window, tool, chosen);
    // The pointer moved over the window shows its class cursor.
    HCURSOR arrow = nullptr;
    // Tries up to 100 times, 20 ms apart, so for about 2 s. The x position alternates between 4
    // and 5 because setting the pointer where it already is would be no move. boxShown is called
    // for its waiting alone and its answer is dropped.
    for (int step = 0; step < 100 && !arrow; ++step, Sleep(20)) {
        const POINT inside = window.clientToScreen({4 + step % 2, 4});
        SetCursorPos(inside.x, inside.y);
        window.boxShown();  // the move handled
        arrow = shownCursor();
    }
    ASSERT_NE(arrow, nullptr);

    window.pressInstall();
    // Well within the install's 5 s wait for the lock.
    HCURSOR during = nullptr;
    // Looks every 20 ms for at most 3 s, which leaves about 2 s of the install's wait to release
    // the lock in. The unsigned subtraction stays right when the tick count wraps. If no other
    // cursor appears, `during` keeps the last one seen and the checks below report it.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 3000; Sleep(20)) {
        during = shownCursor();
        if (during && during != arrow) break;
    }
    EXPECT_NE(during, nullptr);
    EXPECT_NE(during, arrow) << "the arrow while the install waits";

    // Released within the wait, the install goes through.
    another.release();
    const Box box = window.waitForBox();
    EXPECT_EQ(box.text, tool.window.success);
    // Looked at while the box is still up: answering it lets the tool exit, and then there would
    // be no cursor of the tool left to check.
    EXPECT_NE(shownCursor(), during) << "the wait cursor stays after the install";
    window.answer(box);
    EXPECT_EQ(window.waitForExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(installIn(tc, ws.twin, chosen).ok());
    EXPECT_EQ(differences(snapshot(ws.twin), snapshot(ws.addon)), std::vector<std::string>{});
}

}  // namespace
}  // namespace window_test

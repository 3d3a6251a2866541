// The window a tool file makes, run for real: its own layout at the display's DPI, what it shows
// at start, its pictures, and its installs and restores against changer's.
#include "addon.h"
#include "controlids.h"
#include "encoded_picture.h"
#include "status.h"
#include "test_tools.h"
#include "tool_file_driving.h"
#include "tool_file_addon.h"
#include "tool_window.h"
#include "toolfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace window_test {
namespace {

using namespace changer::toolwindow;

// ---- Looking at the window -------------------------------------------------------------------

bool overlap(const RECT& a, const RECT& b) {
    RECT both;
    // Rectangles that merely share an edge have an empty intersection and do not count as
    // overlapping.
    return IntersectRect(&both, &a, &b) != FALSE;
}

bool inside(const RECT& inner, const RECT& outer) {
    // Edges may coincide: a control that fills its parent exactly is still inside.
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

std::string show(const RECT& r) {
    // Position and size, not the two corners: left 10, top 20, right 110, bottom 50 reads [10,20
    // 100x30].
    return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top) + "]";
}

int screenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// The system's message font at `dpi`: the font the window's controls are to use there (a font
// handle of the window's own process means nothing in this one).
HFONT messageFont(int dpi) {
    static std::map<int, HFONT> fonts;
    HFONT& font = fonts[dpi];
    if (!font) {
        NONCLIENTMETRICSW metrics = {};
        metrics.cbSize = sizeof metrics;
        using ForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
        const auto forDpi = reinterpret_cast<ForDpi>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi")));
        if (!(forDpi && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(dpi))))
            SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        font = CreateFontIndirectW(&metrics.lfMessageFont);
    }
    return font;
}

// The control's text measured in the message font at `dpi`: on one line, or broken within
// `wrap` pixels.
SIZE measured(HWND control, int wrap, int dpi) {
    wchar_t text[2048] = L"";
    const int n = GetWindowTextW(control, text, 2048);
    HDC dc = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(dc, messageFont(dpi));
    RECT r{0, 0, wrap, 0};
    DrawTextW(dc, text, n, &r, DT_CALCRECT | (wrap > 0 ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    return {r.right - r.left, r.bottom - r.top};
}


// ---- Layout on the real window, at the display's DPI ------------------------------------------

const ToolShape kShapes[] = {
    {"OneGroupOneOption", 1, 1, LabelKind::Short, 160, 300},
    {"EightGroupsThreeOptions", 8, 3, LabelKind::Short, 160, 120},
    {"MostGroupsMostOptions", 32, 31, LabelKind::Short, 64, 48},
    {"LongLabels", 4, 5, LabelKind::Long, 320, 240},
    {"CyrillicLabels", 12, 6, LabelKind::Cyrillic, 640, 480},
    {"ChineseLabels", 6, 10, LabelKind::Chinese, 1, 1},
};

// No two controls overlap, each lies inside the client area or its group's box, and every
// label's text, measured in the message font at `dpi`, fits its control.
void expectLaidOut(const ToolWindow& window, const changer::Tool& tool, int dpi) {
    const HWND view = viewOf(window);
    SCOPED_TRACE("at " + std::to_string(dpi) + " DPI");
    const auto measured = [dpi](HWND control, int wrap) { return window_test::measured(control, wrap, dpi); };

    // The buttons lie in the client area, off the scrolled area.
    RECT client, area;
    GetClientRect(window.main(), &client);
    GetClientRect(view, &area);
    const RECT viewRect = rectIn(view, window.main());
    for (int id : {kInstallId, kUndoId, kShippedId}) {
        const HWND button = window.control(id);
        const RECT r = rectIn(button, window.main());
        EXPECT_TRUE(inside(r, client)) << show(r);
        EXPECT_FALSE(overlap(r, viewRect)) << show(r);
        const SIZE text = measured(button, r.right - r.left - MulDiv(8, dpi, 96));
        EXPECT_LE(text.cx, r.right - r.left) << "button " << id << " one line " << measured(button, 0).cx << " in " << show(r);
        EXPECT_LE(text.cy, r.bottom - r.top) << "button " << id;
    }

    std::vector<RECT> boxes;
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        SCOPED_TRACE("group " + std::to_string(g));
        const RECT box = rectIn(viewControl(window, boxId(g)), view);
        for (const RECT& other : boxes) EXPECT_FALSE(overlap(box, other)) << show(box) << " " << show(other);
        boxes.push_back(box);
        EXPECT_LE(measured(viewControl(window, boxId(g)), 0).cx, box.right - box.left);

        std::vector<RECT> parts;
        for (std::size_t o = 0; o < tool.groups[g].options.size(); ++o) {
            const HWND radio = viewControl(window, radioId(g, o));
            const RECT r = rectIn(radio, view);
            parts.push_back(r);
            // The mark takes the height of a line of text and a gap.
            const int room = r.right - r.left - MulDiv(16, dpi, 96) - 4;
            const SIZE text = measured(radio, room);
            EXPECT_LE(text.cx, room) << "option " << o;
            EXPECT_LE(text.cy, r.bottom - r.top) << "option " << o;
        }
        parts.push_back(rectIn(viewControl(window, noteId(g)), view));
        parts.push_back(rectIn(viewControl(window, panelId(g)), view));
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_TRUE(inside(parts[i], box)) << show(parts[i]) << " in " << show(box);
            for (std::size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(overlap(parts[i], parts[j])) << show(parts[i]) << " " << show(parts[j]);
        }
    }
    // Scrolled to either end, the area shows the groups' first and last edges.
    for (const auto& [request, first] : {std::pair{SB_TOP, true}, std::pair{SB_BOTTOM, false}}) {
        SendMessageW(view, WM_VSCROLL, request, 0);
        SendMessageW(view, WM_HSCROLL, request, 0);
        RECT all = rectIn(viewControl(window, boxId(0)), view);
        for (std::size_t g = 1; g < tool.groups.size(); ++g) {
            const RECT box = rectIn(viewControl(window, boxId(g)), view);
            UnionRect(&all, &all, &box);
        }
        if (first) {
            EXPECT_TRUE(all.left >= 0 && all.top >= 0) << show(all);
        } else {
            EXPECT_TRUE(all.right <= area.right && all.bottom <= area.bottom) << show(all) << " in " << show(area);
        }
    }
}

// The fixture holds no state. The parameter shapes the generated tool, and its name also names the
// scratch folder.
class ToolFileLayout : public ::testing::TestWithParam<ToolShape> {};

TEST_P(ToolFileLayout, NothingOverlapsEverythingInsideEveryLabelFits) {
    // The runs at other DPIs name theirs: a setting that did not take would test 96 DPI again.
    if (const char* wanted = std::getenv("WINDOW_TESTS_DPI")) {
        ASSERT_EQ(screenDpi(), std::atoi(wanted));
    }
    ScratchFolder folder(GetParam().name);
    const auto generated = writeToolAddon(folder.path(), GetParam());
    ToolWindow window(generated->toolCase, folder.path());
    waitUntilIdle(window);
    expectLaidOut(window, *generated->tool, screenDpi());
}

// The shape's name becomes part of the test's name, which is why it consists of letters and digits
// alone.
INSTANTIATE_TEST_SUITE_P(Shapes, ToolFileLayout, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<ToolShape>& info) { return std::string(info.param.name); });

// ---- Geometry a tool file gives, on the real window ---------------------------------------------

struct GivenCase {
    const char* name;
    const char* word;      // the tool's name
    bool describedBuiltIn;  // `changer describe WORD` on the test add-on; else tests/tools/tight.toml
};

const GivenCase kGivenCases[] = {
    {"PartsNotesGoUnderTwoAndThreeRadioRows", "parts", true},
    {"RimsFrameGrowsOverTheInstallButton", "rims", true},
    {"TightBoxesFrameAndPanelsMakeRoom", "tight", false},
};

// The tool file in `folder` as WORD.toml, with changerwindow beside it as WORD.exe: a described
// built-in tool on the test add-on (its pictures as large as the built-in window's panels), or
// tight.toml in a folder of its own with its settings file and snippets, whose pictures are not
// there.
std::unique_ptr<GeneratedTool> writeGivenTool(const fs::path& folder, const GivenCase& given) {
    auto written = std::make_unique<GeneratedTool>();
    if (given.describedBuiltIn) {
        writeAddon(folder);
        if (runProgram(kChangerExe, std::string("describe ") + given.word, folder, &written->toml) != 0)
            throw std::runtime_error(std::string("changer describe ") + given.word + " failed");
    } else {
        written->toml = changer::testing_support::tightToolText();
    }
    const std::string word = given.word;
    std::ofstream(folder / (word + ".toml"), std::ios::binary) << written->toml;
    changer::ToolFileError error;
    written->tool = changer::readToolText(written->toml, word + ".toml", error);
    if (!written->tool) throw std::runtime_error(error.text());
    // tight.toml's files, made up: the window starts only in its add-on's folder.
    if (!given.describedBuiltIn) writeInstallFiles(folder, *written->tool);
    written->windowTool = *written->tool;
    written->windowTool.window.className = "ChangerToolWindow";
    const fs::path exe = folder / (word + ".exe");
    fs::copy_file(kChangerWindowExe, exe, fs::copy_options::overwrite_existing);
    written->toolCase = {given.word, &written->windowTool, exe.string(), {}};
    return written;
}

void PrintTo(const GivenCase& given, std::ostream* out) { *out << given.name; }

class GivenToolFileLayout : public ::testing::TestWithParam<GivenCase> {};

// What `changer describe` writes, and a tool file with tighter geometry still, hides no control:
// none lies under another but a group's own in its box, every radio button is in its group's
// box, and all of it is in sight in a window at least as large as the file's frame, with no
// scroll bar.
TEST_P(GivenToolFileLayout, HidesNoControlAndNeedsNoScrollBar) {
    if (const char* wanted = std::getenv("WINDOW_TESTS_DPI")) {
        ASSERT_EQ(screenDpi(), std::atoi(wanted));
    }
    const int dpi = screenDpi();
    ScratchFolder folder(GetParam().word);
    const auto written = writeGivenTool(folder.path(), GetParam());
    const changer::Tool& tool = *written->tool;
    ToolWindow window(written->toolCase, folder.path());
    waitUntilIdle(window);
    const HWND view = viewOf(window);

    const LONG_PTR style = GetWindowLongPtrW(view, GWL_STYLE);
    EXPECT_EQ(style & (WS_HSCROLL | WS_VSCROLL), 0) << "the groups' area has a scroll bar";
    RECT outer, client, area;
    GetWindowRect(window.main(), &outer);
    GetClientRect(window.main(), &client);
    GetClientRect(view, &area);
    EXPECT_GE(outer.right - outer.left, MulDiv(tool.window.frame.width, dpi, 96)) << show(outer);
    EXPECT_GE(outer.bottom - outer.top, MulDiv(tool.window.frame.height, dpi, 96)) << show(outer);

    // Every control in the window's client coordinates; `group` -1 for the buttons.
    struct Control {
        std::string name;
        RECT rect;
        int group;
        bool box;
    };
    std::vector<Control> controls;
    const RECT viewRect = rectIn(view, window.main());
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        const int index = static_cast<int>(g);
        const std::string name = tool.groups[g].label;
        const RECT box = rectIn(viewControl(window, boxId(g)), window.main());
        controls.push_back({name + " box", box, index, true});
        RECT inner = box;
        inner.top += measured(viewControl(window, boxId(g)), 0, dpi).cy;
        for (std::size_t o = 0; o < tool.groups[g].options.size(); ++o) {
            const RECT r = rectIn(viewControl(window, radioId(g, o)), window.main());
            controls.push_back({name + " / " + tool.groups[g].options[o].label, r, index, false});
            EXPECT_TRUE(inside(r, inner)) << name << " / " << tool.groups[g].options[o].label << " " << show(r)
                                          << " in " << show(inner);
        }
        controls.push_back({name + " note", rectIn(viewControl(window, noteId(g)), window.main()), index, false});
        controls.push_back({name + " panel", rectIn(viewControl(window, panelId(g)), window.main()), index, false});
    }
    // The install button the tool file places is among the groups; the other two under them.
    controls.push_back({"install", rectIn(viewControl(window, kInstallId), window.main()), -1, false});
    for (int id : {kUndoId, kShippedId}) {
        controls.push_back({"button " + std::to_string(id), rectIn(window.control(id), window.main()), -1, false});
        EXPECT_FALSE(overlap(controls.back().rect, viewRect)) << controls.back().name << " " << show(controls.back().rect);
    }

    const RECT inView{viewRect.left + area.left, viewRect.top + area.top, viewRect.left + area.right, viewRect.top + area.bottom};
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Control& a = controls[i];
        EXPECT_TRUE(inside(a.rect, client)) << a.name << " " << show(a.rect) << " in " << show(client);
        if (a.group >= 0 || a.name == "install") {
            EXPECT_TRUE(inside(a.rect, inView)) << a.name << " " << show(a.rect) << " in " << show(inView);
        }
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const Control& b = controls[j];
            if (a.box && b.group == a.group && inside(b.rect, a.rect)) continue;
            EXPECT_FALSE(overlap(a.rect, b.rect)) << a.name << " " << show(a.rect) << " and " << b.name << " " << show(b.rect);
        }
    }
    window.closeFromTitleBar();
    EXPECT_EQ(window.waitForExit(), std::optional<DWORD>(0));
}

INSTANTIATE_TEST_SUITE_P(ToolFiles, GivenToolFileLayout, ::testing::ValuesIn(kGivenCases),
                         [](const ::testing::TestParamInfo<GivenCase>& info) { return std::string(info.param.name); });

// What Windows sends a window dragged onto a monitor of another DPI: the new DPI and the
// window's place there, the rectangle in the window's own process (Wine passes the pointer on).
void moveToMonitorOfDpi(const ToolWindow& window, int dpi) {
    // From the screen's corner, so that the window grown stays on screen, where its pixels are read.
    ASSERT_TRUE(SetWindowPos(window.main(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    waitUntilIdle(window);
    RECT now;
    ASSERT_TRUE(GetWindowRect(window.main(), &now));
    const int from = screenDpi();
    const RECT suggested{now.left, now.top, now.left + MulDiv(now.right - now.left, dpi, from),
                         now.top + MulDiv(now.bottom - now.top, dpi, from)};
    DWORD pid = 0;
    GetWindowThreadProcessId(window.main(), &pid);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
    ASSERT_NE(process, nullptr);
    void* remote = VirtualAllocEx(process, nullptr, sizeof suggested, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(remote, nullptr);
    ASSERT_TRUE(WriteProcessMemory(process, remote, &suggested, sizeof suggested, nullptr));
    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeoutW(window.main(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote),
                                    SMTO_BLOCK, kPatience, &result));
    CloseHandle(process);  // the page goes with the program
    waitUntilIdle(window);
    // At the place suggested, and as large at least (larger where the layout needs it).
    RECT after;
    ASSERT_TRUE(GetWindowRect(window.main(), &after));
    EXPECT_TRUE(after.left == suggested.left && after.top == suggested.top && after.right >= suggested.right &&
                after.bottom >= suggested.bottom)
        << show(after) << " for " << show(suggested);
}

// Where in the client area no line of the old layout may stay: inside each group's box (less
// its frame and title), off its controls, and on screen. Empty when all of it shows the face colour.
std::string oldLayoutLeft(const ToolWindow& window, const changer::Tool& tool, int dpi) {
    const ToolWindow::Capture shot = window.capture();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const POINT origin = window.clientToScreen({0, 0});
    RECT client;
    GetClientRect(window.main(), &client);
    RECT area = rectIn(viewOf(window), window.main());
    IntersectRect(&area, &area, &client);
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        const HWND boxControl = viewControl(window, boxId(g));
        RECT inner = rectIn(boxControl, window.main());
        inner.top += measured(boxControl, 0, dpi).cy;
        InflateRect(&inner, -MulDiv(4, dpi, 96), -MulDiv(4, dpi, 96));
        IntersectRect(&inner, &inner, &area);
        std::vector<RECT> controls{rectIn(viewControl(window, noteId(g)), window.main()),
                                   rectIn(viewControl(window, panelId(g)), window.main())};
        for (std::size_t o = 0; o < tool.groups[g].options.size(); ++o)
            controls.push_back(rectIn(viewControl(window, radioId(g, o)), window.main()));
        for (int y = inner.top; y < inner.bottom && y < shot.height; ++y)
            for (int x = inner.left; x < inner.right && x < shot.width; ++x) {
                const POINT at{x, y};
                if (origin.x + x < 0 || origin.y + y < 0 || origin.x + x >= screenWidth || origin.y + y >= screenHeight) continue;
                if (std::any_of(controls.begin(), controls.end(), [&](const RECT& r) { return PtInRect(&r, at) != FALSE; }))
                    continue;
                if (shot.at(x, y) != face)
                    return "group " + std::to_string(g) + " shows " + hex(shot.at(x, y)) + " at " + std::to_string(x) + "," +
                           std::to_string(y) + " in " + show(inner);
            }
    }
    return "";
}

// The window lays itself out again at the new DPI: had it kept its controls, the labels measured
// in the larger font would not fit them; and nothing of the old layout stays on screen.
class ToolFileDpiChange : public ::testing::TestWithParam<int> {};

TEST_P(ToolFileDpiChange, TheWindowLaysItselfOutAgainAtTheMonitorsDpi) {
    const int dpi = MulDiv(screenDpi(), GetParam(), 100);
    ScratchFolder folder("dpi-change");
    const auto generated = writeToolAddon(folder.path(), {"dpi", 3, 2, LabelKind::Short, 64, 48});
    ToolWindow window(generated->toolCase, folder.path());
    waitUntilIdle(window);
    moveToMonitorOfDpi(window, dpi);
    expectLaidOut(window, *generated->tool, dpi);
    std::string left;
    for (int i = 0; i < 100 && !(left = oldLayoutLeft(window, *generated->tool, dpi)).empty(); ++i) Sleep(20);
    EXPECT_EQ(left, "");
}

INSTANTIATE_TEST_SUITE_P(Scales, ToolFileDpiChange, ::testing::Values(150, 200),
                         [](const ::testing::TestParamInfo<int>& info) { return "Percent" + std::to_string(info.param); });

// The author packs (and checks) a release; the player unzips it into a fresh folder and installs
// with the window it holds, under the tool file's name, by keyboard: the files are what changer
// writes in a second copy of the same zip.
TEST(ToolFileRelease, APackedZipUnzippedInAFreshFolderInstallsByKeyboard) {
    const ToolShape shape{"release", 2, 3, LabelKind::Short, 80, 60};
    ScratchFolder author("release-author"), player("release-player"), twin("release-twin");
    const auto generated = writeToolAddon(author.path(), shape);
    ASSERT_EQ(packAndUnzip(author.path(), {player.path(), twin.path()}), "");
    const ToolCase packed{"truck", &generated->windowTool, (player.path() / "truck.exe").string(), {}};
    ToolWindow window(packed, player.path());
    waitUntilIdle(window);
    const changer::Tool& tool = *generated->tool;
    pressKey(window, VK_SPACE);  // group 1: its first option
    pressKey(window, VK_TAB);
    pressKey(window, VK_SPACE);  // group 2: first, then second
    pressKey(window, VK_DOWN);
    const std::vector<int> chosen{1, 2};
    EXPECT_EQ(checkedValues(window, tool), chosen);
    pressKey(window, VK_RETURN);
    confirmInstall(window, tool);
    EXPECT_EQ(runProgram(kChangerExe, "--tool truck.toml truck " + valuesText(chosen), twin.path()), 0);
    EXPECT_EQ(differences(snapshot(twin.path()), snapshot(player.path())), std::vector<std::string>{});
}

// ---- What it shows at start, and installs and restores against changer's ---------------------

// Installs with the window's mouse path: a click on each choice, install, and both boxes.
void installWithWindow(const GeneratedTool& generated, const fs::path& folder, const std::vector<int>& chosen) {
    ToolWindow window(generated.toolCase, folder);
    waitUntilIdle(window);
    for (std::size_t g = 0; g < chosen.size(); ++g)
        SendMessageW(viewControl(window, radioId(g, static_cast<std::size_t>(chosen[g] - 1))), BM_CLICK, 0, 0);
    // Where the tool file places the install button, it is among the groups.
    HWND install = GetDlgItem(window.main(), kInstallId);
    PostMessageW(install ? install : viewControl(window, kInstallId), BM_CLICK, 0, 0);
    confirmInstall(window, *generated.tool);
}

TEST(ToolFileStart, ChoosesWhatChangerStatusReadsAfterRandomInstalls) {
    const ToolShape shape{"status", 5, 4, LabelKind::Short, 80, 60};
    ScratchFolder folder("status");
    const auto generated = writeToolAddon(folder.path(), shape);
    {
        // As shipped, no group holds an option: none is chosen, and the install names them all.
        ToolWindow window(generated->toolCase, folder.path());
        waitUntilIdle(window);
        EXPECT_EQ(checkedValues(window, *generated->tool), std::vector<int>(shape.groups, 0));
        window.pressInstall();
        const Box warning = window.waitForBox();
        EXPECT_NE(warning.text.find("Still to choose: Group 1, Group 2, Group 3, Group 4, Group 5"), std::string::npos)
            << warning.text;
        window.answer(warning);
    }
    std::mt19937 random(18);
    std::vector<int> chosen;
    for (int round = 0; round < 4; ++round) {
        chosen.clear();
        for (std::size_t g = 0; g < shape.groups; ++g) chosen.push_back(1 + static_cast<int>(random() % shape.options));
        SCOPED_TRACE("after installing " + valuesText(chosen));
        ASSERT_EQ(runProgram(kChangerExe, "--tool truck.toml truck " + valuesText(chosen), folder.path()), 0);
        std::string status;
        runProgram(kChangerExe, "--tool truck.toml status --json", folder.path(), &status);
        ToolWindow window(generated->toolCase, folder.path());
        waitUntilIdle(window);
        const std::vector<int> shown = checkedValues(window, *generated->tool);
        EXPECT_EQ(shown, chosen) << status;
        // changer status names the same option for every group.
        for (std::size_t g = 0; g < shape.groups; ++g)
            EXPECT_NE(status.find("\"" + std::string(generated->tool->groups[g].options[shown[g] - 1].label) + "\""),
                      std::string::npos);
    }
    // A line added by hand to a block: that group starts with its earlier choice, as a change
    // from outside, and its note says what the block holds; chosen otherwise, the question before
    // the install says what the install leaves behind.
    const int earlier = chosen[2];
    std::string settings = readFile(folder.path() / "Truck.ini");
    settings.insert(settings.find("\n", settings.find("g2.a=")) + 1, "g2.hand=1\r\n");
    std::ofstream(folder.path() / "Truck.ini", std::ios::binary) << settings;
    ToolWindow window(generated->toolCase, folder.path());
    const Box atStart = window.waitForBox();
    EXPECT_NE(atStart.text.find("Group 3: Option " + std::to_string(earlier) + " (its block holds no option now)"),
              std::string::npos)
        << atStart.text;
    window.answer(atStart);
    waitUntilIdle(window);
    EXPECT_EQ(checkedValues(window, *generated->tool)[2], earlier);
    char note[64] = "";
    GetWindowTextA(viewControl(window, noteId(2)), note, sizeof note);
    EXPECT_STREQ(note, "changed by hand");
    SendMessageW(viewControl(window, radioId(2, 0)), BM_CLICK, 0, 0);
    window.pressInstall();
    const Box question = window.waitForBox();
    EXPECT_NE(question.text.find("Changed by hand:\n    Truck.ini:"), std::string::npos) << question.text;
    EXPECT_NE(question.text.find(": a line was added here to the block of option "), std::string::npos) << question.text;
    // The edit is a change from outside: the install keeps the edited file as the new original,
    // and says so before and after.
    const std::string changed = std::string("Truck.ini ") + changer::kChangedOutsideText;
    EXPECT_NE(question.text.find(changed + ": it would be kept as it is now in Truck-ini.original"), std::string::npos)
        << question.text;
    window.answer(question);
    const Box done = window.waitForBox();
    EXPECT_EQ(done.text, std::string(generated->tool->window.success) + "\n\n" + changed +
                             ": it is kept as it is now in Truck-ini.original (the earlier Truck-ini.original is now "
                             "Truck-ini.1.original)");
    window.answer(done);
}

// ---- Pictures ----------------------------------------------------------------------------------

bool closeTo(COLORREF a, COLORREF b, int by) {
    // Compares channel by channel. The byte values become int before the subtraction, so a
    // negative difference is no problem; with `by` 0 the colours must be equal.
    return std::abs(GetRValue(a) - GetRValue(b)) <= by && std::abs(GetGValue(a) - GetGValue(b)) <= by &&
           std::abs(GetBValue(a) - GetBValue(b)) <= by;
}

// The picture panel follows the choice whatever the picture's format (WIC tells it by its bytes,
// not by its name), and a file that is no picture leaves no picture but its name and why.
TEST(ToolFilePictures, ShowBmpPngAndJpegAsChosenAndSayWhyAFileIsNone) {
    // One group with four options: a BMP, a PNG, a JPEG and a text file.
    const ToolShape shape{"pictures", 1, 4, LabelKind::Short, 160, 120};
    ScratchFolder folder("pictures");
    const auto generated = writeToolAddon(folder.path(), shape);
    const COLORREF bmp = RGB(30, 150, 60), png = RGB(200, 40, 40), jpeg = RGB(40, 120, 220);
    writePicture(folder.path() / "pics" / "g0o0.bmp", 160, 120, bmp);
    // The files keep the .bmp names the tool file gives them, so the name says nothing about what
    // is inside. These calls overwrite the generated pictures.
    writeEncodedPicture(folder.path() / "pics" / "g0o1.bmp", 160, 120, png, Encoding::Png);
    writeEncodedPicture(folder.path() / "pics" / "g0o2.bmp", 160, 120, jpeg, Encoding::Jpeg);
    std::ofstream(folder.path() / "pics" / "g0o3.bmp", std::ios::binary) << "not a picture\r\n";

    ToolWindow window(generated->toolCase, folder.path());
    waitUntilIdle(window);
    const HWND panel = viewControl(window, panelId(0));
    ASSERT_NE(panel, nullptr);
    // The panel's pixels, as the window shows them.
    const auto panelPixels = [&] {
        const RECT r = rectIn(panel, window.main());
        // A new capture on each call, so repeated calls follow the window as it changes.
        const ToolWindow::Capture shot = window.capture();
        std::vector<COLORREF> pixels;
        // The panel is clipped to the captured area. If it lies wholly outside, the list is empty
        // and the caller has to cope with that.
        for (int y = std::max(0L, r.top); y < std::min<LONG>(r.bottom, shot.height); ++y)
            for (int x = std::max(0L, r.left); x < std::min<LONG>(r.right, shot.width); ++x) pixels.push_back(shot.at(x, y));
        return pixels;
    };
    const auto centre = [&] {
        const std::vector<COLORREF> pixels = panelPixels();
        // The middle entry of the row-by-row list; CLR_INVALID, which none of the test's colours
        // equals, when there are no pixels.
        return pixels.empty() ? CLR_INVALID : pixels[pixels.size() / 2];
    };
    const auto within = [](const std::function<bool()>& shown) {
        // Looks every 25 ms until the condition holds or kPatience has passed, since a picture may
        // show some time after the click returns.
        for (DWORD waited = 0; waited < kPatience; waited += 25, Sleep(25))
            if (shown()) return true;
        return false;
    };
    const struct {
        std::size_t option;
        COLORREF colour;
        // The largest difference allowed per channel.
        int by;  // JPEG is lossy
    } kShown[] = {{1, png, 0}, {2, jpeg, 12}, {0, bmp, 0}};
    // Each colour differs clearly from the one shown before, so a panel that does not change
    // fails. The BMP comes last, which the check after this loop relies on.
    for (const auto& shown : kShown) {
        SendMessageW(viewControl(window, radioId(0, shown.option)), BM_CLICK, 0, 0);
        EXPECT_TRUE(within([&] { return closeTo(centre(), shown.colour, shown.by); }))
            << "option " << shown.option << ": the panel's centre is " << hex(centre()) << ", not " << hex(shown.colour);
    }
    SendMessageW(viewControl(window, radioId(0, 3)), BM_CLICK, 0, 0);
    const COLORREF background = GetSysColor(COLOR_BTNFACE);
    EXPECT_TRUE(within([&] {
        const std::vector<COLORREF> pixels = panelPixels();
        // Looks for the exact colour of the BMP, the last picture shown: one pixel of it means
        // that the old picture is still there.
        const bool picture = std::any_of(pixels.begin(), pixels.end(), [&](COLORREF c) { return closeTo(c, bmp, 0); });
        // One pixel more than 24 away from the background in some channel counts as writing.
        // Pixels of the old picture would pass too, so both conditions are asked of the same
        // capture.
        const bool words = std::any_of(pixels.begin(), pixels.end(), [&](COLORREF c) { return !closeTo(c, background, 24); });
        return !picture && words;
    })) << "the panel of a file that is no picture shows no picture and its name and why";
    window.closeFromTitleBar();
    EXPECT_EQ(window.waitForExit(), std::optional<DWORD>(0));
}

struct Choices {
    const char* name;
    std::vector<int> chosen;
};

class ToolFileInstall : public ::testing::TestWithParam<Choices> {};

TEST_P(ToolFileInstall, WritesWhatChangerToolWritesByteForByte) {
    const ToolShape shape{"install", 4, 3, LabelKind::Cyrillic, 160, 120};
    ScratchFolder folder("install"), twin("install-twin");
    const auto generated = writeToolAddon(folder.path(), shape);
    writeToolAddon(twin.path(), shape);
    installWithWindow(*generated, folder.path(), GetParam().chosen);
    EXPECT_EQ(runProgram(kChangerExe, "--tool truck.toml truck " + valuesText(GetParam().chosen), twin.path()), 0);
    EXPECT_EQ(differences(snapshot(twin.path()), snapshot(folder.path())), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Choices, ToolFileInstall,
                         ::testing::Values(Choices{"FirstEverywhere", {1, 1, 1, 1}}, Choices{"Mixed", {3, 1, 2, 3}}),
                         [](const ::testing::TestParamInfo<Choices>& info) { return std::string(info.param.name); });

TEST(ToolFileInstall, ADescribedBuiltInToolWritesWhatItsOwnWindowWrites) {
    ScratchFolder folder("described"), twin("described-twin");
    writeAddon(folder.path());
    writeAddon(twin.path());
    std::string described;
    ASSERT_EQ(runProgram(kChangerExe, "describe parts", folder.path(), &described), 0);
    std::ofstream(folder.path() / "parts.toml", std::ios::binary) << described;
    std::ofstream(twin.path() / "parts.toml", std::ios::binary) << described;
    changer::ToolFileError error;
    const auto parts = changer::readToolText(described, "parts.toml", error);
    ASSERT_TRUE(parts) << error.text();
    changer::Tool windowTool = *parts;
    windowTool.window.className = "ChangerToolWindow";
    std::vector<int> chosen;
    for (std::size_t g = 0; g < parts->groups.size(); ++g) chosen.push_back(static_cast<int>(parts->groups[g].options.size()));

    // Started with --tool: the ToolWindow starts the program bare, so it runs from a copy named
    // after the described tool.
    fs::copy_file(kChangerWindowExe, folder.path() / "parts.exe");
    const ToolCase named{"parts", &windowTool, (folder.path() / "parts.exe").string(), {}};
    GeneratedTool generated{described, parts, windowTool, named};
    installWithWindow(generated, folder.path(), chosen);
    EXPECT_TRUE(installIn(toolCase("parts"), twin.path(), chosen).ok());
    fs::remove(folder.path() / "parts.exe");
    EXPECT_EQ(differences(snapshot(twin.path()), snapshot(folder.path())), std::vector<std::string>{});
}

// Pairs a button of the window with the changer arguments that must have the same effect on the
// files.
struct RestoreCase {
    const char* name;
    int button;
    const char* changerArguments;
};

class ToolFileRestore : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(ToolFileRestore, PutsBackWhatChangerRestorePutsBackAfterAConfirmation) {
    const ToolShape shape{"restore", 3, 3, LabelKind::Short, 80, 60};
    ScratchFolder folder("restore"), twin("restore-twin");
    const auto generated = writeTwinAddons(folder.path(), twin.path(), shape, {"2 2 2", "3 1 3"});
    ToolWindow window(generated->toolCase, folder.path());
    waitUntilIdle(window);
    PostMessageW(window.control(GetParam().button), BM_CLICK, 0, 0);
    const Box question = window.waitForBox();
    const Snapshot unchanged = snapshot(folder.path());
    window.answer(question);
    const Box done = window.waitForBox();
    EXPECT_NE(unchanged, snapshot(folder.path())) << done.text;
    window.answer(done);
    EXPECT_EQ(runProgram(kChangerExe, std::string("--tool truck.toml ") + GetParam().changerArguments, twin.path()), 0);
    EXPECT_EQ(differences(snapshot(twin.path()), snapshot(folder.path())), std::vector<std::string>{});
    // The window now shows what the files hold.
    std::string status;
    runProgram(kChangerExe, "--tool truck.toml status --json", twin.path(), &status);
    const std::vector<int> shown = checkedValues(window, *generated->tool);
    for (std::size_t g = 0; g < shape.groups; ++g) {
        if (shown[g] > 0) {
            EXPECT_NE(status.find("\"" + std::string(generated->tool->groups[g].options[shown[g] - 1].label) + "\""),
                      std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, ToolFileRestore,
                         ::testing::Values(RestoreCase{"UndoTheLastInstall", kUndoId, "restore"},
                                           RestoreCase{"BackToAsShipped", kShippedId, "restore --original"}),
                         [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace window_test

/*
 * Drives another process's window from a test, through real key events and window messages, and
 * reads back what it shows. A typical run writes an add-on with changer's installs done, starts
 * the window, and has waitUntilIdle settle it before keys are sent or radio buttons read; pressKey
 * settles it again after each key. Apart from the constants, no state is kept between calls: each
 * helper asks the system afresh for focus, process and controls. Waits are bounded polls. Some
 * setup failures throw, while packAndUnzip returns its error as text and confirmInstall records
 * test expectations.
 */
#include "tool_file_driving.h"

#include "controlids.h"
#include "tool_file_addon.h"
#include "widetext.h"
#include "zipreader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace window_test {

using namespace changer::toolwindow;

// GetWindowRect gives screen coordinates. MapWindowPoints from a null window means from the
// screen, and the count of 2 treats the RECT as its two corner points.
RECT rectIn(HWND control, HWND parent) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// GetFocus would see just the calling thread's own focus, so the window's thread is asked through
// GetGUIThreadInfo, which fails unless cbSize is set. Null means no focus or a failed query.
HWND focusedControl(const ToolWindow& window) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    const DWORD thread = GetWindowThreadProcessId(window.main(), nullptr);
    return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

// Three waits in turn, each bounded by kPatience: focus, the last group's panel, then input idle.
// Running out of time is not reported, so callers find out from what they check next. Focus on the
// main window itself does not count, as IsChild is true for descendants alone. A closed window or
// a box ends the first two waits early.
void waitUntilIdle(const ToolWindow& window) {
    for (DWORD waited = 0; waited < kPatience; waited += 10, Sleep(10)) {
        const HWND focus = focusedControl(window);
        if (!window.isOpen() || (focus && IsChild(window.main(), focus)) || window.boxShown()) break;
    }
    // The window takes the keyboard once the groups in sight are made, and makes the others
    // while it waits: the last group's picture panel is the last control it makes.
    const std::size_t groups = window.toolCase().tool->groups.size();
    const HWND view = GetDlgItem(window.main(), kViewId);
    // Without the test for zero groups, `groups - 1` would wrap round and the wait would look for
    // a panel that cannot exist.
    for (DWORD waited = 0; groups > 0 && view && waited < kPatience; waited += 10, Sleep(10))
        if (!window.isOpen() || window.boxShown() || GetDlgItem(view, panelId(groups - 1))) break;
    DWORD pid = 0;
    GetWindowThreadProcessId(window.main(), &pid);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (!process) return;
    WaitForInputIdle(process, kPatience);
    CloseHandle(process);
}

// The focused control is looked up just to prove that there is one, for up to 500 polls of 10 ms;
// SendInput addresses no window and goes wherever the foreground focus is. The modifier goes down
// first and up last, so that it encloses the key.
void pressKey(const ToolWindow& window, UINT key, UINT modifier) {
    HWND target = nullptr;
    for (int i = 0; i < 500 && !(target = focusedControl(window)); ++i) Sleep(10);
    if (!target) throw std::runtime_error("nothing in the window has the keyboard focus");
    const auto send = [](UINT vk, bool up) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = static_cast<WORD>(vk);
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        if (SendInput(1, &input, sizeof input) != 1) throw std::runtime_error("the key could not be sent");
        // Held a moment, as a finger holds it: a button pressed by Space takes the key's
        // release for the click only once it has taken its press.
        Sleep(30);
    };
    if (modifier) send(modifier, false);
    send(key, false);
    send(key, true);
    if (modifier) send(modifier, true);
    waitUntilIdle(window);
}

// A doubled ampersand is a literal one, so both are stepped over: in "Cut && &Paste" the pair is
// skipped and P is found. VkKeyScanW puts the shift state in the high byte, which the mask drops
// to leave the virtual key.
UINT accessKeyOf(HWND control) {
    wchar_t text[512] = L"";
    GetWindowTextW(control, text, 512);
    for (const wchar_t* p = text; *p; ++p) {
        if (*p != L'&') continue;
        if (p[1] != L'&') return static_cast<UINT>(VkKeyScanW(p[1]) & 0xFF);
        ++p;
    }
    return 0;
}

bool showsFocusRectangle(const ToolWindow::Capture& shot, const RECT& r) {
    const int left = std::max<int>(0, r.left), top = std::max<int>(0, r.top);
    const int right = std::min<int>(shot.width, r.right), bottom = std::min<int>(shot.height, r.bottom);
    // Besides ruling out slivers, this ensures that at least one pixel is counted below, so
    // max_element has an entry to return.
    if (right - left < 4 || bottom - top < 4) return false;
    // The background: the colour most of the control shows.
    std::map<COLORREF, int> counts;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) ++counts[shot.at(x, y)];
    const COLORREF face =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    // The three channel differences are summed: against a face of 240, 240, 240 a pixel of 220,
    // 220, 220 differs by 60 and still counts as background, while 219, 220, 220 differs by 61 and
    // is off.
    const auto off = [&](int x, int y) {
        const COLORREF c = shot.at(x, y);
        return std::abs(GetRValue(c) - GetRValue(face)) + std::abs(GetGValue(c) - GetGValue(face)) +
                   std::abs(GetBValue(c) - GetBValue(face)) > 60;
    };
    // The longest run of pixels along a line that alternate off, on: at least `dots` dots.
    const auto dotted = [&](int from, int to, int dots, auto at) {
        for (int start = from; start < to; ++start) {
            int n = 0;
            // Each step needs an off pixel followed by a background one, so a solid line fails at
            // its first pair. Six dots thus take 12 pixels of a row, and four take 8 of a column.
            for (int p = start; p + 1 < to && at(p) && !at(p + 1); p += 2)
                if (++n >= dots) return true;
        }
        return false;
    };
    bool row = false, column = false;
    for (int y = top; y < bottom && !row; ++y) row = dotted(left, right, 6, [&](int x) { return off(x, y); });
    for (int x = left; x < right && !column; ++x) column = dotted(top, bottom, 4, [&](int y) { return off(x, y); });
    return row && column;
}

// Radio ids count options from 0 and the result from 1, which leaves 0 free for "none": the third
// button checked gives 3. SendMessageW returns once the window has answered.
std::vector<int> checkedValues(const ToolWindow& window, const changer::Tool& tool) {
    std::vector<int> values;
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        int value = 0;
        for (std::size_t o = 0; o < tool.groups[g].options.size(); ++o)
            if (SendMessageW(viewControl(window, radioId(g, o)), BM_GETCHECK, 0, 0) == BST_CHECKED) value = static_cast<int>(o + 1);
        values.push_back(value);
    }
    return values;
}

// The installs run in order on the same files, so a later one starts from what the earlier ones
// left; the first failure throws.
std::unique_ptr<GeneratedTool> writeInstalledAddon(const fs::path& folder, const ToolShape& shape,
                                                   const std::vector<std::string>& installs) {
    auto generated = writeToolAddon(folder, shape);
    for (const std::string& values : installs)
        if (runProgram(kChangerExe, "--tool truck.toml truck " + values, folder) != 0)
            throw std::runtime_error("changer could not install " + values + " in " + folder.string());
    return generated;
}

// The twin's tool is dropped because just its files are wanted; the returned toolCase belongs to
// `folder`.
std::unique_ptr<GeneratedTool> writeTwinAddons(const fs::path& folder, const fs::path& twin, const ToolShape& shape,
                                               const std::vector<std::string>& installs) {
    writeInstalledAddon(twin, shape, installs);
    return writeInstalledAddon(folder, shape, installs);
}

namespace {

struct Shown {
    DWORD pid;
    HWND box = nullptr;
    bool window = false;
};

// Returns TRUE even after a match, so one pass can find both the box and the tool's window. #32770
// is the system's class for dialog boxes.
BOOL CALLBACK findShown(HWND hwnd, LPARAM lParam) {
    auto& shown = *reinterpret_cast<Shown*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char cls[64] = "";
    GetClassNameA(hwnd, cls, sizeof cls);
    if (pid != shown.pid || !IsWindowVisible(hwnd)) return TRUE;
    if (std::string(cls) == "#32770") shown.box = hwnd;
    if (std::string(cls) == "ChangerToolWindow") shown.window = true;
    return TRUE;
}

}  // namespace

StartBox startAndReadBox(const std::string& exe, const std::string& arguments, const fs::path& folder) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!startProgram(exe, "\"" + exe + "\" " + arguments, false, folder, startup, process))
        throw std::runtime_error("cannot start " + exe + " (error " + std::to_string(GetLastError()) + ")");
    StartBox result;
    Shown shown{process.dwProcessId};
    // `shown` carries over between passes, so a tool window seen before the box still counts;
    // polling stops with the pass that finds the box.
    for (int i = 0; i < 1000 && !shown.box; ++i) {
        Sleep(10);
        EnumWindows(findShown, reinterpret_cast<LPARAM>(&shown));
    }
    result.window = shown.window;
    if (shown.box) {
        // Wide, then UTF-8: the box may say more than the ANSI code page holds.
        wchar_t text[4096] = L"";
        int n = 0;
        // The box can be visible before its text is set, so an empty read is tried again. 0xFFFF
        // is the id of a message box's text control.
        for (int i = 0; i < 100 && (n = GetDlgItemTextW(shown.box, 0xFFFF, text, 4096)) == 0; ++i) Sleep(10);
        result.text = changer::utf8(std::wstring(text, static_cast<std::size_t>(n)));
        PostMessageA(shown.box, WM_COMMAND, IDOK, 0);
    }
    // A program that outlives its wait is ended with 99, the value StartBox starts with, so it is
    // not left running.
    if (WaitForSingleObject(process.hProcess, kPatience) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

std::wstring missingGlyphs(const std::string& text) {
    const std::wstring wide = changer::wide(text);
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) throw std::runtime_error("no message font");
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    HDC dc = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(dc, font);
    std::vector<WORD> glyphs(wide.size());
    GetGlyphIndicesW(dc, wide.c_str(), static_cast<int>(wide.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    // A font must not be deleted while a device context holds it, so the previous one is put back
    // first.
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    std::wstring missing;
    // Line breaks have no glyph of their own but are laid out by the box, so they are not reported
    // as missing.
    for (std::size_t i = 0; i < wide.size(); ++i)
        if (glyphs[i] == 0xFFFF && wide[i] != L'\n' && wide[i] != L'\r') missing += wide[i];
    return missing;
}

// Packs once and unzips the same file for each player. The first failure returns at once, leaving
// later folders untouched.
std::string packAndUnzip(const fs::path& author, const std::vector<fs::path>& players) {
    std::string said;
    if (runProgram(kChangerExe, std::string("--tool truck.toml pack truck.zip --check --window \"") + kChangerWindowExe + "\"",
                   author, &said) != 0)
        return "pack: " + said;
    for (const fs::path& folder : players) {
        std::vector<std::string> names;
        std::string error;
        if (!changer::unpackZip((author / "truck.zip").string(), folder.string(), names, error)) return "unzip: " + error;
        if (std::find(names.begin(), names.end(), "truck.exe") == names.end()) return "the zip holds no truck.exe";
    }
    return "";
}

// The EXPECT checks do not stop the run, so a wrong text is recorded and the boxes are still
// answered.
void confirmInstall(const ToolWindow& window, const changer::Tool& tool) {
    const Box question = window.waitForBox();
    EXPECT_NE(question.text.find("These files are written:"), std::string::npos) << question.text;
    window.answer(question);
    const Box done = window.waitForBox();
    EXPECT_EQ(done.text, tool.window.success);
    window.answer(done);
    EXPECT_EQ(window.waitForExit(), std::optional<DWORD>(0));
}

std::string changesListed(const std::string& text) {
    const std::size_t at = text.find("These groups change:");
    if (at == std::string::npos) return "";
    // The list ends at the first blank line. Without one, find gives npos, and substr cuts the
    // huge count down to the end of the text.
    return text.substr(at, text.find("\n\n", at) - at);
}

std::string valuesText(const std::vector<int>& chosen) {
    std::string text;
    for (int v : chosen) text += (text.empty() ? "" : " ") + std::to_string(v);
    return text;
}

}  // namespace window_test

#include "tool_file_driving.h"

#include "controlids.h"
#include "tool_file_addon.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace window_test {

using namespace changer::toolwindow;

RECT rectIn(HWND control, HWND parent) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

HWND focusedControl(const ToolWindow& window) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    const DWORD thread = GetWindowThreadProcessId(window.main(), nullptr);
    return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

void waitUntilIdle(const ToolWindow& window) {
    for (DWORD waited = 0; waited < kPatience; waited += 10, Sleep(10)) {
        const HWND focus = focusedControl(window);
        if (!window.isOpen() || (focus && IsChild(window.main(), focus)) || window.boxShown()) break;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(window.main(), &pid);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (!process) return;
    WaitForInputIdle(process, kPatience);
    CloseHandle(process);
}

void pressKey(const ToolWindow& window, UINT key) {
    HWND target = nullptr;
    for (int i = 0; i < 500 && !(target = focusedControl(window)); ++i) Sleep(10);
    if (!target) throw std::runtime_error("nothing in the window has the keyboard focus");
    // As the keyboard sends it: to the window in the foreground, through the system's input.
    INPUT keys[2] = {};
    for (INPUT& k : keys) {
        k.type = INPUT_KEYBOARD;
        k.ki.wVk = static_cast<WORD>(key);
        k.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    }
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    // Held a moment, as a finger holds it: a button pressed by Space takes the key's release
    // for the click only once it has taken its press.
    if (SendInput(1, &keys[0], sizeof(INPUT)) != 1) throw std::runtime_error("the key could not be pressed");
    Sleep(60);
    if (SendInput(1, &keys[1], sizeof(INPUT)) != 1) throw std::runtime_error("the key could not be released");
    Sleep(20);
    waitUntilIdle(window);
}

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

std::unique_ptr<GeneratedTool> writeTwinAddons(const fs::path& folder, const fs::path& twin, const ToolShape& shape,
                                               const std::vector<std::string>& installs) {
    auto generated = writeToolAddon(folder, shape);
    writeToolAddon(twin, shape);
    for (const fs::path& f : {folder, twin})
        for (const std::string& values : installs)
            if (runProgram(kChangerExe, "--tool truck.toml truck " + values, f) != 0)
                throw std::runtime_error("changer could not install " + values + " in " + f.string());
    return generated;
}

void confirmInstall(const ToolWindow& window, const changer::Tool& tool) {
    const Box question = window.waitForBox();
    EXPECT_NE(question.text.find("These files are written:"), std::string::npos) << question.text;
    window.answer(question);
    const Box done = window.waitForBox();
    EXPECT_EQ(done.text, tool.window.success);
    window.answer(done);
    EXPECT_EQ(window.waitForExit(), std::optional<DWORD>(0));
}

std::string valuesText(const std::vector<int>& felni) {
    std::string text;
    for (int v : felni) text += (text.empty() ? "" : " ") + std::to_string(v);
    return text;
}

}  // namespace window_test

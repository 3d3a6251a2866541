#include "tool_file_driving.h"

#include "controlids.h"
#include "tool_file_addon.h"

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
    const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    PostMessageW(target, WM_KEYDOWN, key, 1 | scan << 16);
    if (key == VK_SPACE) PostMessageW(target, WM_CHAR, L' ', 1 | scan << 16);
    PostMessageW(target, WM_KEYUP, key, 1 | scan << 16 | 3u << 30);
    // Posted keys come after anything sent: wait until the program waits for input again.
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

std::string valuesText(const std::vector<int>& felni) {
    std::string text;
    for (int v : felni) text += (text.empty() ? "" : " ") + std::to_string(v);
    return text;
}

}  // namespace window_test

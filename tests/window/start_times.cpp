#include "start_times.h"

#include "controlids.h"
#include "hostpath.h"
#include "tool_file_addon.h"
#include "toolfile.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace window_test {

namespace {

struct Found {
    DWORD pid;
    HWND window;
};

BOOL CALLBACK visibleOf(HWND hwnd, LPARAM lParam) {
    auto& found = *reinterpret_cast<Found*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != found.pid || !IsWindowVisible(hwnd)) return TRUE;
    found.window = hwnd;
    return FALSE;
}

// Whether the keyboard focus is on a control of the window: changerwindow puts it on a choice
// once the groups in sight are made and show what the files hold.
bool focusOnControl(HWND window) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus &&
           info.hwndFocus != window && IsChild(window, info.hwndFocus);
}

// Whether every group of a tool of `groups` groups is made: its last control is the last
// group's picture panel.
bool everyGroupMade(HWND window, std::size_t groups) {
    const HWND view = GetDlgItem(window, changer::toolwindow::kViewId);
    return view && GetDlgItem(view, changer::toolwindow::panelId(groups - 1));
}

struct Times {
    double visible = -1;  // ms from the start of the program to its first visible window
    double ready = -1;    // to the focus on a control (when `groups` is given)
    double made = -1;     // to every group made (when `groups` is given)
};

// Starts the program, times it, and ends it. `groups`: the tool's, for changerwindow; 0 for a
// program that is timed only until its window shows.
Times startTime(const std::string& exe, const std::string& arguments, const fs::path& folder, std::size_t groups) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string commandLine = "\"" + exe + "\" " + arguments;
    LARGE_INTEGER frequency, begin, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&begin);
    if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.string().c_str(),
                        &startup, &process))
        throw std::runtime_error("cannot start " + exe);
    const auto elapsed = [&] {
        QueryPerformanceCounter(&now);
        return 1000.0 * static_cast<double>(now.QuadPart - begin.QuadPart) / static_cast<double>(frequency.QuadPart);
    };
    Found found{process.dwProcessId, nullptr};
    Times times;
    for (;;) {
        if (!found.window) EnumWindows(visibleOf, reinterpret_cast<LPARAM>(&found));
        const double t = elapsed();
        if (found.window && times.visible < 0) times.visible = t;
        if (found.window && groups > 0 && times.ready < 0 && focusOnControl(found.window)) times.ready = t;
        if (found.window && groups > 0 && times.made < 0 && everyGroupMade(found.window, groups)) times.made = t;
        if (found.window && (groups == 0 || (times.ready >= 0 && times.made >= 0))) break;
        if (t > 60000) break;
        Sleep(1);
    }
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (times.visible < 0) throw std::runtime_error(exe + " showed no window");
    if (groups > 0 && times.ready < 0) throw std::runtime_error(exe + " put the focus on no control");
    if (groups > 0 && times.made < 0) throw std::runtime_error(exe + " did not make every group");
    return times;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // For an even count this is the upper of the middle two: index 2 of 4. There must be at least
    // one value.
    return values[values.size() / 2];
}

// The demo truck's add-on, as a player finds it before any install: every file its tool file
// names, the pictures drawn plain.
void writeTruckAddon(const fs::path& folder) {
    changer::ToolFileError error;
    const auto tool = changer::readToolText(kTruckToolFile, "truck.toml", error);
    if (!tool) throw std::runtime_error("the demo truck's tool file: " + error.text());
    {
        std::ofstream out(folder / "truck.toml", std::ios::binary);
        out << kTruckToolFile;
        if (!out) throw std::runtime_error("cannot write truck.toml");
    }
    writeInstallFiles(folder, *tool);
    int n = 0;
    const auto picture = [&](const char* path) {
        ++n;
        writePicture(folder / changer::hostPath(path), 160, 160, RGB(40 + n * 53 % 200, 60 + n * 97 % 180, 30 + n * 31 % 210));
    };
    for (const changer::Group& group : tool->groups) {
        picture(group.placeholder);
        for (const changer::Option& option : group.options) picture(option.preview);
    }
}

}  // namespace

int startTimesRun(int rounds) {
    ScratchFolder folder("start-times"), truck("start-truck");
    writeToolAddon(folder.path(), {"start", 32, 31, LabelKind::Short, 160, 120});
    writeTruckAddon(truck.path());
    std::vector<double> empty, visible, ready, made, truckReady;
    // Taken in turns, so that a busy machine weighs on all alike.
    for (int i = 0; i < rounds; ++i) {
        empty.push_back(startTime(kEmptyWindowExe, "", folder.path(), 0).visible);
        const Times t = startTime(kChangerWindowExe, "--tool truck.toml", folder.path(), 32);
        visible.push_back(t.visible);
        ready.push_back(t.ready);
        made.push_back(t.made);
        truckReady.push_back(startTime(kChangerWindowExe, "--tool truck.toml", truck.path(), 4).ready);
    }
    const double e = median(empty), v = median(visible), r = median(ready), m = median(made), tr = median(truckReady);
    std::printf("empty Win32 window: %.0f ms (medians of %d starts each, in turns)\n"
                "changerwindow, 32 groups of 31 options: window visible %.0f ms, ratio %.2f (target 1.10 at most)\n"
                "  ready for the keyboard (groups in sight made, what the files hold shown): %.0f ms (target 500 ms), "
                "%.2f times the empty window\n"
                "  every group made: %.0f ms\n"
                "changerwindow, the demo truck: ready for the keyboard %.0f ms, ratio %.2f (target 1.50 at most)\n",
                e, rounds, v, v / e, r, r / e, m, tr, tr / e);
    return v / e <= 1.10 && r <= 500 && tr / e <= 1.50 ? 0 : 1;
}

}  // namespace window_test

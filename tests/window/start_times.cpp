#include "start_times.h"

#include "tool_file_addon.h"

#include <algorithm>
#include <cstdio>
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
// once every control is made and what the files hold is read.
bool focusOnControl(HWND window) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus &&
           info.hwndFocus != window && IsChild(window, info.hwndFocus);
}

struct Times {
    double visible;  // ms from the start of the program to its first visible window
    double ready;    // to the focus on a control, when asked for; else as visible
};

// Starts the program, times it, and ends it.
Times startTime(const std::string& exe, const std::string& arguments, const fs::path& folder, bool untilReady) {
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
    Times times{-1, -1};
    for (;;) {
        if (!found.window) EnumWindows(visibleOf, reinterpret_cast<LPARAM>(&found));
        const double t = elapsed();
        if (found.window && times.visible < 0) times.visible = t;
        if (found.window && (!untilReady || focusOnControl(found.window))) {
            times.ready = t;
            break;
        }
        if (t > 60000) break;
        Sleep(1);
    }
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (times.ready < 0) throw std::runtime_error(exe + (found.window ? " put the focus on no control" : " showed no window"));
    return times;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int startTimesRun(int rounds) {
    ScratchFolder folder("start-times");
    writeToolAddon(folder.path(), {"start", 32, 31, LabelKind::Short, 160, 120});
    std::vector<double> empty, tool, ready;
    // Taken in turns, so that a busy machine weighs on both alike.
    for (int i = 0; i < rounds; ++i) {
        empty.push_back(startTime(kEmptyWindowExe, "", folder.path(), false).visible);
        const Times t = startTime(kChangerWindowExe, "--tool truck.toml", folder.path(), true);
        tool.push_back(t.visible);
        ready.push_back(t.ready);
    }
    const double e = median(empty), t = median(tool), r = median(ready);
    std::printf("empty Win32 window: %.0f ms, changerwindow with 32 groups of 31 options: %.0f ms (medians of %d)\n"
                "ratio %.2f (target 1.10 at most)\n"
                "changerwindow ready for the keyboard (every control made, what the files hold read): %.0f ms, "
                "%.2f times the empty window\n",
                e, t, rounds, t / e, r, r / e);
    return t / e <= 1.10 ? 0 : 1;
}

}  // namespace window_test

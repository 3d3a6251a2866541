/*
 * Measures how long two programs take from their start to their first visible window, and compares
 * the medians. Each run starts a process, polls the top-level windows until one of that process is
 * visible, then ends it. startTimesRun alternates the two programs over one generated folder and
 * turns the ratio into an exit code.
 */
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
    bool visible;
};

// EnumWindows goes on while this returns TRUE; FALSE stops it at the first visible window of the
// process.
BOOL CALLBACK visibleOf(HWND hwnd, LPARAM lParam) {
    auto& found = *reinterpret_cast<Found*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != found.pid || !IsWindowVisible(hwnd)) return TRUE;
    found.visible = true;
    return FALSE;
}

// Milliseconds from the start of the program to its first visible window; then it is ended.
double startTime(const std::string& exe, const std::string& arguments, const fs::path& folder) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string commandLine = "\"" + exe + "\" " + arguments;
    LARGE_INTEGER frequency, begin, now;
    QueryPerformanceFrequency(&frequency);
    // The clock starts before CreateProcess, so creating the process counts too.
    QueryPerformanceCounter(&begin);
    if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.string().c_str(),
                        &startup, &process))
        throw std::runtime_error("cannot start " + exe);
    Found found{process.dwProcessId, false};
    for (;;) {
        EnumWindows(visibleOf, reinterpret_cast<LPARAM>(&found));
        QueryPerformanceCounter(&now);
        // Gives up after 60 seconds; the counter's frequency is in ticks per second.
        if (found.visible || now.QuadPart - begin.QuadPart > 60 * frequency.QuadPart) break;
        Sleep(1);
    }
    TerminateProcess(process.hProcess, 0);
    // TerminateProcess does not wait for the end, so this keeps one program from running into the
    // next one's measurement.
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!found.visible) throw std::runtime_error(exe + " showed no window");
    return 1000.0 * static_cast<double>(now.QuadPart - begin.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // For an even count this is the upper of the middle two: index 2 of 4. There must be at least
    // one value.
    return values[values.size() / 2];
}

}  // namespace

int startTimesRun(int rounds) {
    ScratchFolder folder("start-times");
    writeToolAddon(folder.path(), {"start", 32, 31, LabelKind::Short, 160, 120});
    std::vector<double> empty, tool;
    // Taken in turns, so that a busy machine weighs on both alike.
    for (int i = 0; i < rounds; ++i) {
        empty.push_back(startTime(kEmptyWindowExe, "", folder.path()));
        tool.push_back(startTime(kChangerWindowExe, "--tool truck.toml", folder.path()));
    }
    const double e = median(empty), t = median(tool);
    std::printf("empty Win32 window: %.0f ms, changerwindow with 32 groups of 31 options: %.0f ms (medians of %d)\n"
                "ratio %.2f (target 1.10 at most)\n",
                e, t, rounds, t / e);
    return t / e <= 1.10 ? 0 : 1;
}

}  // namespace window_test

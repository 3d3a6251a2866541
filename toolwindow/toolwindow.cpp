// The window a tool file makes, from its start to its close: made in steps so that it shows as
// soon as an empty window would, then its message loop.
#include "toolwindow_class.h"

#include "startreading.h"

#include <functional>
#include <future>

namespace changer::toolwindow {

int ToolWindow::run(HWND frame) {
    const std::string failed = "The window \"" + std::string(tool_.window.title) + "\" could not be created";
    if (!frame) frame = createToolFrame(instance_);  // once more, to say why
    if (!frame) {
        box(failed + errorCode() + ".", MB_ICONERROR);
        return 2;
    }
    if (!attach(frame)) {
        hwnd_ = nullptr;  // the box then has no owner that is about to go
        DestroyWindow(frame);
        box(failed + ": " + createFailure_, MB_ICONERROR);
        return 2;
    }
    const HWND hwnd = hwnd_;
    // Until the window is ready for the player, the pointer over it says it is busy (showBusy).
    busy_ = true;
    // What the files hold, and the pictures in sight, are read on another thread while this one
    // makes the controls: for a large tool each takes a few hundred milliseconds.
    const UINT dpi = dpi_;
    const std::size_t inSight = groupsInSight(layout_);
    std::future<StartReading> reading =
        std::async(std::launch::async, readAtStart, std::cref(tool_), panelsOf(layout_), dpi, inSight);
    // The buttons in the window's first paint, made once it shows.
    if (!createButtons()) {
        box(createFailure_, MB_ICONERROR);
        DestroyWindow(hwnd_);
        return 2;
    }
    placeButtons();
    UpdateWindow(hwnd);
    // The window is there as soon as an empty one would be; the groups in sight follow at once
    // (Wine takes about half a millisecond for each control), shown together. The others are
    // made while the window waits for the player (makeGroupsFor).
    if (!createGroupsUpTo(inSight)) return 2;
    ShowWindow(view_, SW_SHOW);
    UpdateWindow(view_);
    StartReading read;
    {
        WaitCursor waiting;
        // Only the pictures need COM, and starting it takes as long as showing a window.
        if (!apartment_.start()) {
            box("The pictures cannot be shown: COM did not start.", MB_ICONERROR);
            DestroyWindow(hwnd_);
            return 1;
        }
        read = reading.get();
        takeStart(read, dpi);
    }
    endBusy();
    sayIfInterrupted();
    sayWhatCannotBeRead(read.status);
    if (!read.earlier.text.empty()) box(read.earlier.text, MB_ICONINFORMATION);
    // The first group's choice has the focus, so the keyboard works from the start.
    focusFirstGroup();

    MSG msg;
    BOOL got = 0;
    for (;;) {
        // The groups not made yet, one at a time while no message waits.
        if (created_ < groups_.size() && IsWindow(hwnd_) && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!createGroupsUpTo(created_ + 1)) return 2;
            continue;
        }
        if ((got = GetMessageW(&msg, nullptr, 0, 0)) <= 0) break;
        if (!makeGroupsFor(msg)) return 2;
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && IsWindow(hwnd_) &&
            (msg.hwnd == hwnd_ || IsChild(hwnd_, msg.hwnd))) {
            onNextControl(GetKeyState(VK_SHIFT) < 0, 0);
            continue;
        }
        if (IsWindow(hwnd_) && IsDialogMessageW(hwnd_, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return got == 0 ? static_cast<int>(msg.wParam) : 4;
}

}  // namespace changer::toolwindow

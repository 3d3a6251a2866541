// The window a tool file makes, from its start to its close: made in steps so that it shows as
// soon as an empty window would, then its message loop.
#include "toolwindow_class.h"

#include "status.h"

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
    // The buttons in the window's first paint, made once it shows.
    if (!createButtons()) {
        box(createFailure_, MB_ICONERROR);
        DestroyWindow(hwnd_);
        return 2;
    }
    placeButtons();
    UpdateWindow(hwnd);
    // The window is there as soon as an empty one would be; its controls follow at once (Wine
    // takes about a quarter of a millisecond for each), the groups in sight shown together.
    if (!createGroupsUpTo(groupsInSight())) return 2;
    ShowWindow(view_, SW_SHOW);
    UpdateWindow(view_);
    // What the files hold, and the pictures, once the window is there: reading every snippet
    // of a large tool takes longer than showing the window.
    StatusReport status;
    {
        WaitCursor waiting;
        if (!createGroupsUpTo(groups_.size())) return 2;
        // Only the pictures need COM, and starting it takes as long as showing a window.
        if (!apartment_.start()) {
            box("The pictures cannot be shown: COM did not start.", MB_ICONERROR);
            DestroyWindow(hwnd_);
            return 1;
        }
        readHeld(&status);
        for (std::size_t g = 0; g < groups_.size(); ++g) showPicture(g, groups_[g].chosen);
    }
    endBusy();
    sayIfInterrupted();
    sayWhatCannotBeRead(status);
    // The first group's choice has the focus, so the keyboard works from the start.
    focusFirstGroup();

    MSG msg;
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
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

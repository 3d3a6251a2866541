// The pointer over the window while it loads: the wait cursor, as the system asks for it.
#include "toolwindow_class.h"

namespace changer::toolwindow {

bool ToolWindow::onSetCursor() const {
    if (!busy_) return false;
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT, which the headers give as narrow text
    return true;
}

void ToolWindow::endBusy() {
    busy_ = false;
    // What the system asks for next, without waiting for the pointer to move: the window's and
    // every control's cursor is the arrow.
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));  // IDC_ARROW
}

void ToolWindow::answerPointer() {
    // The system asks for the cursor as it hands out the pointer's messages; until then the
    // pointer over a window that has not yet taken one shows nothing (Wine). They are dropped: a
    // click on a window still being made does nothing.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
}

}  // namespace changer::toolwindow

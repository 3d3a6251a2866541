// The pointer over the window while it loads: the wait cursor, then the arrow.
#include "toolwindow_class.h"

namespace changer::toolwindow {

namespace {

HCURSOR systemCursor(int id) { return LoadCursorW(nullptr, MAKEINTRESOURCEW(id)); }

constexpr int kArrow = 32512, kWait = 32514;  // IDC_ARROW and IDC_WAIT, which the headers give as narrow text

}  // namespace

void showBusy() {
    // A window made after this shows it; one that has not yet been asked for its cursor would
    // show none at all (Wine), and it is asked only once the window takes the pointer's messages.
    SetCursor(systemCursor(kWait));
}

void showReady() {
    // Without waiting for the pointer to move: the window's and every control's cursor is the
    // arrow, and so is a box's.
    SetCursor(systemCursor(kArrow));
}

bool ToolWindow::onSetCursor() const {
    if (!busy_) return false;
    SetCursor(systemCursor(kWait));
    return true;
}

void ToolWindow::endBusy() {
    busy_ = false;
    showReady();
}

}  // namespace changer::toolwindow

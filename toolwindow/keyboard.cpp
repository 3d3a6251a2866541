// The keyboard: Tab and Shift+Tab through the window (a stop per group, then the buttons), the
// button Enter presses, and the focus kept while the window is not active.
#include "toolwindow_class.h"

namespace changer::toolwindow {

// The stops of Tab, in order: each group's chosen option (its first while none is), then the
// buttons. Kept here rather than left to GetNextDlgTabItem, which does not look into the
// scrolled area on every system.
std::vector<HWND> ToolWindow::tabStops() const {
    std::vector<HWND> stops;
    for (const GroupControls& g : groups_)
        if (!g.radios.empty()) stops.push_back(g.radios[static_cast<std::size_t>(g.chosen > 0 ? g.chosen - 1 : 0)]);
    for (HWND b : buttons_)
        if (b && IsWindowEnabled(b)) stops.push_back(b);
    return stops;
}

void ToolWindow::focusFirstGroup() {
    for (const GroupControls& g : groups_) {
        if (g.radios.empty()) continue;
        SetFocus(g.radios[static_cast<std::size_t>(g.chosen > 0 ? g.chosen - 1 : 0)]);
        return;
    }
}

void ToolWindow::onNextControl(WPARAM wParam, LPARAM lParam) {
    if (lParam) {
        SetFocus(reinterpret_cast<HWND>(wParam));
        return;
    }
    const std::vector<HWND> stops = tabStops();
    const HWND focus = GetFocus();
    std::size_t at = stops.size();
    for (std::size_t i = 0; i < stops.size(); ++i)
        if (stops[i] == focus || GetParent(focus) == stops[i]) at = i;
    for (std::size_t g = 0; g < groups_.size() && at == stops.size(); ++g) {
        // Within a group, any of its options stands for the group.
        for (HWND radio : groups_[g].radios)
            if (radio == focus) at = g;
        // A group's access key gives the focus to its box, and asks for the next control: the
        // group's choice, as after a label.
        if (focus == groups_[g].box && !wParam && g < stops.size()) {
            SetFocus(stops[g]);
            return;
        }
    }
    const std::size_t n = stops.size();
    const std::size_t next = at == n ? 0 : wParam ? (at + n - 1) % n : (at + 1) % n;
    if (n > 0) SetFocus(stops[next]);
}

bool ToolWindow::makeGroupsFor(const MSG& msg) {
    if (created_ >= groups_.size() || !IsWindow(hwnd_)) return true;
    std::size_t end = created_;
    const std::size_t all = groups_.size();
    switch (msg.message) {
    case WM_KEYDOWN:
        // Tab goes on to the next group, Shift+Tab from the buttons back to the last.
        if (msg.wParam == VK_TAB) end = GetKeyState(VK_SHIFT) < 0 ? all : created_ + 1;
        break;
    case WM_CHAR:
        // Any other character may be an access key, of any group's label or option.
        if (msg.wParam != L' ' && msg.wParam != L'\t' && msg.wParam != L'\r' && msg.wParam != VK_ESCAPE) end = all;
        break;
    case WM_SYSCHAR:
    // Scrolling, by the wheel or the scroll bars, brings any group into sight.
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: end = all; break;
    default: break;
    }
    return createGroupsUpTo(end);
}

// Enter presses the install while the focus is on a group, else the button the focus is on,
// which is drawn as the default, as a dialog's buttons are.
void ToolWindow::makeDefault(int id) {
    defaultId_ = id;
    const int ids[] = {kInstallId, kUndoId, kShippedId};
    for (std::size_t b = 0; b < 3; ++b) {
        if (!buttons_[b]) continue;
        const LONG_PTR style = GetWindowLongPtrW(buttons_[b], GWL_STYLE);
        const LONG_PTR type = ids[b] == id ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        if ((style & BS_TYPEMASK) == type) continue;
        SendMessageW(buttons_[b], BM_SETSTYLE, static_cast<WPARAM>((style & 0xFFFF & ~BS_TYPEMASK) | type), TRUE);
    }
}

LRESULT ToolWindow::onGetDefaultId() const { return MAKELRESULT(defaultId_, DC_HASDEFID); }

// The focus goes with the window when a box or another program takes over, and comes back to
// the control that had it, as a dialog's does; DefWindowProc would give it to the frame.
bool ToolWindow::onActivate(bool active) {
    if (!active) {
        const HWND focus = GetFocus();
        if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
        return true;
    }
    if (!lastFocus_ || !IsWindow(lastFocus_) || !IsWindowEnabled(lastFocus_)) return false;
    SetFocus(lastFocus_);
    return true;
}

}  // namespace changer::toolwindow

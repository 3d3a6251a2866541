// Tab and Shift+Tab through the window: a stop per group, then the buttons.
#include "toolwindow_class.h"

namespace changer::toolwindow {

// The stops of Tab, in order: each group's chosen option (its first while none is), then the
// buttons. Kept here rather than left to GetNextDlgTabItem, which does not look into the
// scrolled area on every system.
std::vector<HWND> ToolWindow::tabStops() const {
    std::vector<HWND> stops;
    for (const GroupControls& g : groups_)
        if (!g.radios.empty()) stops.push_back(g.radios[static_cast<std::size_t>(g.chosen > 0 ? g.chosen - 1 : 0)]);
    for (HWND b : buttons_) stops.push_back(b);
    return stops;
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
    // Within a group, any of its options stands for the group.
    for (std::size_t g = 0; g < groups_.size() && at == stops.size(); ++g)
        for (HWND radio : groups_[g].radios)
            if (radio == focus) at = g;
    const std::size_t n = stops.size();
    const std::size_t next = at == n ? 0 : wParam ? (at + n - 1) % n : (at + 1) % n;
    if (n > 0) SetFocus(stops[next]);
}

}  // namespace changer::toolwindow

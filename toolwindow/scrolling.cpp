// The scrolled area of groups: its scroll bars, the wheel, and scrolling to the keyboard's focus.
#include "toolwindow_class.h"

#include <algorithm>

namespace changer::toolwindow {

// Fits both scroll bars to the view's new size. SB_HORZ is 0 and SB_VERT is 1, so `bar` also
// indexes the three arrays.
void ToolWindow::onViewSize() {
    RECT client;
    if (!GetClientRect(view_, &client)) return;
    const int page[2] = {client.right, client.bottom};
    const int extent[2] = {layout_.content.width, layout_.content.height};
    int* position[2] = {&scrollX_, &scrollY_};
    for (int bar : {SB_HORZ, SB_VERT}) {
        SCROLLINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE;
        info.nMin = 0;
        // The range includes its last value: an extent of 1000 with a page of 400 gives nMax 999
        // and a furthest position of 600.
        info.nMax = extent[bar] - 1;
        info.nPage = static_cast<UINT>(std::max(0, page[bar]));
        SetScrollInfo(view_, bar, &info, TRUE);
        const int most = std::max(0, extent[bar] - page[bar]);
        // A view that grew may leave the position past the new end; onScroll then brings the
        // content back with it.
        if (*position[bar] > most) onScroll(bar, -most - 1);
    }
}

// `request`: an SB_ code, or a position p given as -p - 1.
void ToolWindow::onScroll(int bar, int request) {
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    if (!GetScrollInfo(view_, bar, &info)) return;
    const int line = MulDiv(20, static_cast<int>(dpi_), 96);
    int target = info.nPos;
    switch (request) {
    case SB_LINEUP: target -= line; break;
    case SB_LINEDOWN: target += line; break;
    case SB_PAGEUP: target -= static_cast<int>(info.nPage); break;
    case SB_PAGEDOWN: target += static_cast<int>(info.nPage); break;
    // Taken from the scroll bar because the scroll message itself carries only 16 bits of
    // position.
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: target = info.nTrackPos; break;
    case SB_TOP: target = 0; break;
    case SB_BOTTOM: target = info.nMax; break;
    default:
        // A position from 0 up is encoded below zero, so it cannot be mistaken for an SB_ code: 0
        // is -1, 600 is -601. Other codes leave the target where the bar stands.
        if (request < 0) target = -request - 1;
        break;
    }
    target = std::clamp(target, 0, std::max(0, info.nMax - static_cast<int>(info.nPage) + 1));
    int& position = bar == SB_HORZ ? scrollX_ : scrollY_;
    // Measured from the stored position, not from info.nPos, which Windows may already have
    // clamped when the page changed. The children move by this delta, so they stay where `place`
    // would put them.
    const int delta = position - target;
    if (delta == 0) return;
    position = target;
    info.fMask = SIF_POS;
    info.nPos = target;
    SetScrollInfo(view_, bar, &info, TRUE);
    ScrollWindowEx(view_, bar == SB_HORZ ? delta : 0, bar == SB_VERT ? delta : 0, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
}

void ToolWindow::onWheel(int delta) { onScroll(SB_VERT, -(scrollY_ - MulDiv(delta, 3 * MulDiv(20, dpi_, 96), WHEEL_DELTA)) - 1); }

// Scrolls so that `r` (in the area's coordinates) is in sight: the keyboard's focus never hides.
void ToolWindow::ensureVisible(const Rect& r) {
    // Moves no further than needed: an item above the view goes to its top edge, one below to its
    // bottom edge. With r.y 900, height 30 and a view 400 high, the position becomes 530.
    RECT client;
    if (!GetClientRect(view_, &client)) return;
    if (r.y < scrollY_) onScroll(SB_VERT, -r.y - 1);
    else if (r.y + r.height > scrollY_ + client.bottom) onScroll(SB_VERT, -(r.y + r.height - client.bottom) - 1);
    if (r.x < scrollX_) onScroll(SB_HORZ, -r.x - 1);
    else if (r.x + r.width > scrollX_ + client.right) onScroll(SB_HORZ, -(r.x + r.width - client.right) - 1);
}

}  // namespace changer::toolwindow

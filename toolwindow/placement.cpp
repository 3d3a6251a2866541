// The layout measured at the window's DPI, and the controls and the window placed by it: when
// the window opens, when it is sized, and when its monitor's DPI changes.
#include "toolwindow_class.h"

#include "dpi.h"
#include "widetext.h"

#include <algorithm>

namespace changer::toolwindow {

namespace {

// The layout at `dpi` for the work area `work`, its text measured in `dc` with `font`.
WindowLayout measuredLayout(const Tool& tool, const std::vector<Size>& pictures, HDC dc, HFONT font, UINT dpi,
                            const RECT& work) {
    const HGDIOBJ previous = dc ? SelectObject(dc, font) : nullptr;
    TEXTMETRICW tm = {};
    SIZE letters = {};
    FontMetrics metrics{static_cast<int>(dpi), 0, 0, nullptr};
    if (dc && GetTextMetricsW(dc, &tm) &&
        GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters)) {
        // The average width as dialog units count it: the letters' width over their number.
        metrics.averageWidth = (letters.cx / 26 + 1) / 2;
        metrics.height = tm.tmHeight;
    } else {
        metrics.averageWidth = MulDiv(7, static_cast<int>(dpi), 96);
        metrics.height = MulDiv(15, static_cast<int>(dpi), 96);
    }
    metrics.measure = [dc, &metrics](std::string_view text, int wrapWidth) -> Size {
        const std::wstring w = wide(text);
        RECT r{0, 0, wrapWidth > 0 ? wrapWidth : 0, 0};
        const UINT flags = DT_CALCRECT | DT_NOPREFIX | (wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
        if (!dc || !DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &r, flags))
            return {static_cast<int>(w.size()) * metrics.averageWidth, metrics.height};
        return {r.right - r.left, std::max<int>(r.bottom - r.top, metrics.height)};
    };

    // The work area less the frame.
    const Size frame = frameAllowance(kWindowStyle, dpi);
    const WindowTexts texts(tool, playerLanguages());
    LayoutInput input{pictures,
                      {texts(WindowText::ChangedByHand), texts(WindowText::NoOption), texts(WindowText::Unreadable)},
                      {tool.window.buttonLabel, texts(WindowText::Undo), texts(WindowText::Shipped)},
                      {work.right - work.left - frame.width, work.bottom - work.top - frame.height}, frame};
    WindowLayout layout = layOut(tool, input, metrics);
    if (layout.scrolls()) {
        // Room for the scroll bars, which take it from the area they scroll.
        input.workArea.width -= dpiApi().metric(SM_CXVSCROLL, dpi);
        input.workArea.height -= dpiApi().metric(SM_CYHSCROLL, dpi);
        layout = layOut(tool, input, metrics);
    }
    if (dc) SelectObject(dc, previous);
    return layout;
}

// The work area of the monitor `m`, or of a screen of 1024 by 768 where it tells none.
RECT workAreaOf(HMONITOR m) {
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (m && GetMonitorInfoW(m, &monitor)) return monitor.rcWork;
    return RECT{0, 0, 1024, 768};
}

}  // namespace

void ToolWindow::layOutAll(Frame frame) {
    const RECT work = workAreaOf(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST));
    if (early_.dpi == dpi_ && EqualRect(&early_.work, &work)) {
        font_ = std::move(early_.font);
        layout_ = std::move(early_.layout);
    } else {
        font_ = messageFont(dpi_);
        const HDC dc = GetDC(hwnd_);
        layout_ = measuredLayout(tool_, pictureSizes_, dc, currentFont(), dpi_, work);
        if (dc) ReleaseDC(hwnd_, dc);
    }
    early_.dpi = 0;  // taken, or of no use from now on
    const HFONT font = currentFont();

    for (std::size_t i = 0; i < created_; ++i) {
        GroupControls& g = groups_[i];
        for (HWND c : {g.box, g.note, g.panel}) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        for (HWND c : g.radios) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    for (GroupControls& g : groups_) g.shown = -1;  // the panel's size may have changed
    for (HWND b : buttons_)
        if (b) SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    scrollX_ = scrollY_ = 0;
    for (std::size_t g = 0; g < created_; ++g) {
        const GroupLayout& l = layout_.groups[g];
        place(groups_[g].box, l.box, true);
        for (std::size_t o = 0; o < groups_[g].radios.size(); ++o) place(groups_[g].radios[o], l.radios[o], true);
        place(groups_[g].note, l.note, true);
        place(groups_[g].panel, l.panel, true);
        if (IsWindowVisible(hwnd_)) showPicture(g, groups_[g].chosen);
    }
    placeButtons();

    if (frame == Frame::Keep) return;
    const Size outer = outerSize();
    const Rect& given = tool_.window.frame;
    int x = work.left + (work.right - work.left - outer.width) / 2, y = work.top + (work.bottom - work.top - outer.height) / 2;
    // Where the tool file says, as far as the window, grown beyond its frame, stays on the screen.
    if (given.width > 0 && given.height > 0)
        x = std::min<int>(given.x, work.right - outer.width), y = std::min<int>(given.y, work.bottom - outer.height);
    // Shown on top and active, as ShowWindow would.
    SetWindowPos(hwnd_, HWND_TOP, std::max<int>(x, work.left), std::max<int>(y, work.top), outer.width, outer.height,
                 SWP_SHOWWINDOW);
}

// The window's size for the layout (at least the frame the tool file gives), frame and scroll
// bars included.
Size ToolWindow::outerSize() const {
    Size client = layout_.client;
    if (layout_.scrolls()) {
        client.width += dpiApi().metric(SM_CXVSCROLL, dpi_);
        client.height += dpiApi().metric(SM_CYHSCROLL, dpi_);
    }
    const Size frame = frameAllowance(kWindowStyle, dpi_);
    return {client.width + frame.width, client.height + frame.height};
}

void ToolWindow::place(HWND control, const Rect& r, bool inView) {
    const int dx = inView ? scrollX_ : 0, dy = inView ? scrollY_ : 0;
    SetWindowPos(control, nullptr, r.x - dx, r.y - dy, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ToolWindow::onSize(int width, int height) {
    const int bar = layout_.client.height - layout_.view.height;
    SetWindowPos(view_, nullptr, 0, 0, width, std::max(0, height - bar), SWP_NOZORDER | SWP_NOACTIVATE);
    placeButtons(width, height);
}

// The buttons under the groups keep to the bottom right corner of a client area of that size.
void ToolWindow::placeButtons(int width, int height) {
    if (layout_.installInContent && buttons_[0]) place(buttons_[0], layout_.buttons[0], true);
    const int dx = width - layout_.client.width, dy = height - layout_.client.height;
    for (std::size_t b = layout_.installInContent ? 1 : 0; b < 3 && b < layout_.buttons.size(); ++b) {
        const Rect& r = layout_.buttons[b];
        if (buttons_[b]) place(buttons_[b], {r.x + dx, r.y + dy, r.width, r.height}, false);
    }
}

void ToolWindow::placeButtons() {
    RECT client;
    if (GetClientRect(hwnd_, &client)) placeButtons(client.right, client.bottom);
}

void ToolWindow::onDpiChanged(UINT dpi, const RECT& suggested) {
    dpi_ = dpi;
    layOutAll(Frame::Keep);
    // Where Windows suggests, but never smaller than the layout needs: fonts and frames do not
    // scale alike, and in the suggested size the buttons could fall off the window's left edge.
    const Size wanted = outerSize();
    SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, std::max<int>(suggested.right - suggested.left, wanted.width),
                 std::max<int>(suggested.bottom - suggested.top, wanted.height), SWP_NOZORDER | SWP_NOACTIVATE);
    // Every control painted afresh: the window clips its children, and the old layout's lines
    // would stay where no control now covers them.
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

EarlyLayout layOutEarly(const Tool& tool, const std::vector<Size>& placeholders) {
    EarlyLayout early;
    // Where CW_USEDEFAULT opens a window.
    const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    const UINT dpi = dpiApi().systemDpi();
    MemoryDC dc(nullptr);
    if (!primary || !dc) return early;
    early.font = messageFont(dpi);
    if (!early.font) return early;
    early.work = workAreaOf(primary);
    early.layout = measuredLayout(tool, placeholders, dc.handle(), early.font.handle(), dpi, early.work);
    early.dpi = dpi;
    return early;
}

}  // namespace changer::toolwindow

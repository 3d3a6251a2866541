// The window a tool file makes. A thin window procedure for the window and one for the scrolled
// area of groups hand each message to one handler of the ToolWindow.
#include "toolwindow.h"

#include "addonfolder.h"
#include "advice.h"
#include "com.h"
#include "controlids.h"
#include "guard.h"
#include "held.h"
#include "host.h"
#include "install.h"
#include "layout.h"
#include "mnemonics.h"
#include "pictures.h"
#include "restore.h"
#include "win32gdi.h"
#include "wintext.h"

#include <algorithm>
#include <string>
#include <vector>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace changer::toolwindow {

namespace {

constexpr const char* kChangedByHand = "changed by hand";
constexpr const char* kNoOption = "no option";
constexpr const char* kUndoLabel = "Undo the last install";
constexpr const char* kShippedLabel = "Back to as shipped";

// The DPI functions of Windows 10, looked up so that the program still starts on older systems,
// which give every window the system's DPI.
struct DpiApi {
    using ForWindow = UINT(WINAPI*)(HWND);
    using InfoForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    using MetricForDpi = int(WINAPI*)(int, UINT);
    using ForSystem = UINT(WINAPI*)();
    ForWindow forWindow = nullptr;
    ForSystem forSystem = nullptr;
    InfoForDpi infoForDpi = nullptr;
    AdjustForDpi adjustForDpi = nullptr;
    MetricForDpi metricForDpi = nullptr;

    DpiApi() {
        const HMODULE user = GetModuleHandleW(L"user32.dll");
        if (!user) return;
        forWindow = reinterpret_cast<ForWindow>(reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForWindow")));
        forSystem = reinterpret_cast<ForSystem>(reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForSystem")));
        infoForDpi = reinterpret_cast<InfoForDpi>(reinterpret_cast<void*>(GetProcAddress(user, "SystemParametersInfoForDpi")));
        adjustForDpi = reinterpret_cast<AdjustForDpi>(reinterpret_cast<void*>(GetProcAddress(user, "AdjustWindowRectExForDpi")));
        metricForDpi = reinterpret_cast<MetricForDpi>(reinterpret_cast<void*>(GetProcAddress(user, "GetSystemMetricsForDpi")));
    }

    UINT dpiOf(HWND hwnd) const { return forWindow ? forWindow(hwnd) : deviceDpi(hwnd); }
    UINT systemDpi() const { return forSystem ? forSystem() : deviceDpi(nullptr); }
    static UINT deviceDpi(HWND hwnd) {
        const HDC dc = GetDC(hwnd);
        const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
        if (dc) ReleaseDC(hwnd, dc);
        return static_cast<UINT>(dpi > 0 ? dpi : 96);
    }
    int metric(int index, UINT dpi) const { return metricForDpi ? metricForDpi(index, dpi) : GetSystemMetrics(index); }
};

const DpiApi& dpiApi() {
    static const DpiApi api;
    return api;
}

constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

Size frameAllowance(UINT dpi) {
    RECT r{0, 0, 0, 0};
    const bool done = dpiApi().adjustForDpi ? dpiApi().adjustForDpi(&r, kWindowStyle, FALSE, 0, dpi)
                                            : AdjustWindowRectEx(&r, kWindowStyle, FALSE, 0);
    if (!done) return {0, 0};
    return {r.right - r.left, r.bottom - r.top};
}

// The message font at `dpi`, as the system's settings give it.
GdiObject<HFONT> messageFont(UINT dpi) {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    bool got = dpiApi().infoForDpi && dpiApi().infoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
    if (!got && SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        // The system's DPI; scaled from it.
        const HDC screen = GetDC(nullptr);
        const int systemDpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen) ReleaseDC(nullptr, screen);
        metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), systemDpi);
        got = true;
    }
    if (!got) return {};  // the stock font then
    return GdiObject<HFONT>(CreateFontIndirectW(&metrics.lfMessageFont));
}

std::string errorCode() { return " (error " + std::to_string(GetLastError()) + ")"; }

// The working folder, as the failure box names it.
std::string currentFolderUtf8() {
    bool tooLong = false;
    const std::string name = currentFolderName(tooLong);
    return name.empty() ? "." : name;
}

// Why nothing may start here: outside the add-on's folder an install or a restore would leave its
// lock file behind; "" in the add-on's folder.
std::string notHereText(const Tool& tool) {
    if (addonHere(tool)) return "";
    bool tooLong = false;
    return notHereBoxText(tool, currentFolderName(tooLong), "");
}

class ToolWindow;
ToolWindow* g_window = nullptr;

LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

struct GroupControls {
    HWND box = nullptr, note = nullptr, panel = nullptr;
    std::vector<HWND> radios;
    Held held;
    int chosen = 0;     // the option (from 1) chosen; 0 while none is
    int shown = -1;     // the option whose picture the panel shows; 0 the placeholder
    Picture picture;
    std::wstring pictureName;
};

class ToolWindow {
public:
    ToolWindow(HINSTANCE instance, const Tool& tool, std::vector<Size> placeholders, EarlyLayout early)
        : instance_(instance), tool_(tool), groups_(tool.groups.size()), pictureSizes_(std::move(placeholders)),
          early_(std::move(early)) {}

    int run(HWND frame);

    // ---- The main window's messages --------------------------------------------------------
    void onSize(int width, int height);
    void onDpiChanged(UINT dpi, const RECT& suggested);
    void onCommand(int id, int code, HWND control);
    void onNextControl(WPARAM wParam, LPARAM lParam);
    std::vector<HWND> tabStops() const;

    // ---- The scrolled area's ---------------------------------------------------------------
    void onScroll(int bar, int request);
    void onWheel(int delta);
    void onViewSize();
    void onDrawItem(const DRAWITEMSTRUCT& item);

private:
    bool attach(HWND hwnd);
    void keyLabels();
    bool createButtons();
    bool createGroup(std::size_t group);
    bool createGroupsUpTo(std::size_t end);
    std::size_t groupsInSight() const;
    HFONT currentFont() const;
    HWND child(HWND parent, const wchar_t* cls, const std::string& text, DWORD style, int id, const Rect& r);
    // What layOutAll does with the window itself: leave it, or size it to the layout and show it.
    enum class Frame { Keep, FitAndShow };
    void layOutAll(Frame frame);
    Size outerSize() const;
    void place(HWND control, const Rect& r, bool inView);
    void placeButtons(int width, int height);
    void placeButtons();
    void choose(std::size_t group, int value);
    void showPicture(std::size_t group, int value);
    void updateNote(std::size_t group);
    void readHeld();
    void ensureVisible(const Rect& r);

    void install();
    void restoreFrom(RestoreFrom from);
    int box(const std::string& text, UINT flags);

    HINSTANCE instance_;
    const Tool& tool_;
    HWND hwnd_ = nullptr, view_ = nullptr;
    HWND buttons_[3] = {};
    std::vector<GroupControls> groups_;
    UINT dpi_ = 96;
    GdiObject<HFONT> font_;
    WindowLayout layout_;
    int scrollX_ = 0, scrollY_ = 0;
    ComApartment apartment_;  // ends after pictures_, whose decoders need it
    PictureReader pictures_;
    std::vector<Size> pictureSizes_;
    EarlyLayout early_;
    std::string createFailure_;
    std::vector<std::string> keyed_;  // the labels with their access keys, groups then buttons
    std::size_t created_ = 0;          // groups whose controls exist, from the first
};

// ---- Creation and layout -------------------------------------------------------------------

HWND ToolWindow::child(HWND parent, const wchar_t* cls, const std::string& text, DWORD style, int id, const Rect& r) {
    HWND control = CreateWindowExW(0, cls, wide(text).c_str(), style | WS_CHILD | WS_VISIBLE, r.x - scrollX_,
                                   r.y - scrollY_, r.width, r.height, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    if (!control) createFailure_ = "The control \"" + text + "\" could not be created" + errorCode() + ".";
    else SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(currentFont()), FALSE);
    return control;
}

void ToolWindow::keyLabels() {
    // Every label with an access key of its own, in the order Tab visits them.
    std::vector<std::string> labels;
    for (const Group& group : tool_.groups) {
        labels.push_back(group.label);
        for (const Option& option : group.options) labels.push_back(option.label);
    }
    labels.push_back(tool_.window.buttonLabel);
    labels.push_back(kUndoLabel);
    labels.push_back(kShippedLabel);
    keyed_ = withMnemonics(labels);
}

bool ToolWindow::createButtons() {
    const std::size_t first = keyed_.size() - 3;
    const int ids[] = {kInstallId, kUndoId, kShippedId};
    for (std::size_t b = 0; b < 3; ++b) {
        const DWORD style = (b == 0 ? BS_DEFPUSHBUTTON | WS_GROUP : BS_PUSHBUTTON) | WS_TABSTOP | BS_MULTILINE;
        HWND parent = b == 0 && layout_.installInContent ? view_ : hwnd_;
        if (!(buttons_[b] = child(parent, L"BUTTON", keyed_[first + b], style, ids[b], {0, 0, 0, 0}))) return false;
    }
    return true;
}

// A group's controls at their places, in the order Tab and the arrow keys go through them.
bool ToolWindow::createGroup(std::size_t g) {
    const Group& group = tool_.groups[g];
    GroupControls& controls = groups_[g];
    const GroupLayout& l = layout_.groups[g];
    std::size_t next = 0;
    for (std::size_t earlier = 0; earlier < g; ++earlier) next += 1 + tool_.groups[earlier].options.size();
    if (!(controls.box = child(view_, L"BUTTON", keyed_[next++], BS_GROUPBOX | WS_GROUP, boxId(g), l.box))) return false;
    for (std::size_t o = 0; o < group.options.size(); ++o) {
        // WS_GROUP on the first keeps the arrow keys inside the group; BS_NOTIFY tells of focus.
        const DWORD style = BS_AUTORADIOBUTTON | BS_MULTILINE | BS_NOTIFY | (o == 0 ? WS_GROUP | WS_TABSTOP : 0);
        HWND radio = child(view_, L"BUTTON", keyed_[next++], style, radioId(g, o), l.radios[o]);
        if (!radio) return false;
        controls.radios.push_back(radio);
    }
    if (!(controls.note = child(view_, L"STATIC", "", SS_LEFT | SS_NOPREFIX | WS_GROUP, noteId(g), l.note))) return false;
    controls.pictureName = wide(group.placeholder);
    return (controls.panel = child(view_, L"STATIC", std::string("Picture: ") + group.label, SS_OWNERDRAW, panelId(g),
                                   l.panel)) != nullptr;
}

HFONT ToolWindow::currentFont() const {
    return font_ ? font_.handle() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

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
    const Size frame = frameAllowance(dpi);
    LayoutInput input{pictures, {kChangedByHand, kNoOption},
                      {tool.window.buttonLabel, kUndoLabel, kShippedLabel},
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
        g.shown = -1;  // the panel's size may have changed
    }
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
    const Size frame = frameAllowance(dpi_);
    return {client.width + frame.width, client.height + frame.height};
}

void ToolWindow::place(HWND control, const Rect& r, bool inView) {
    const int dx = inView ? scrollX_ : 0, dy = inView ? scrollY_ : 0;
    SetWindowPos(control, nullptr, r.x - dx, r.y - dy, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window's layout in the frame, which it then shows; the controls follow (run).
bool ToolWindow::attach(HWND hwnd) {
    hwnd_ = hwnd;
    dpi_ = dpiApi().dpiOf(hwnd);
    // Not clipping its children: the group boxes are see-through, and the area paints inside them.
    // Hidden until the groups in sight are in it (run).
    view_ = CreateWindowExW(WS_EX_CONTROLPARENT, kViewClass, wide(tool_.window.title).c_str(),
                            WS_CHILD, 0, 0, 0, 0, hwnd,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kViewId)), instance_, nullptr);
    if (!view_) {
        createFailure_ = "The area of the groups could not be created" + errorCode() + ".";
        return false;
    }
    keyLabels();
    if (!SetWindowTextW(hwnd, wide(tool_.window.title).c_str())) {
        createFailure_ = "The window's title could not be set" + errorCode() + ".";
        return false;
    }
    // The focus and the access keys show from the start, not only once a key is pressed.
    SendMessageW(hwnd, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
    // Sized and shown in one step: each step is a round trip to the window system.
    layOutAll(Frame::FitAndShow);
    return true;
}

std::size_t ToolWindow::groupsInSight() const {
    std::size_t n = 0;
    while (n < groups_.size() && layout_.groups[n].box.y < layout_.view.height) ++n;
    return n;
}

// On a failure the window says why and closes.
bool ToolWindow::createGroupsUpTo(std::size_t end) {
    for (; created_ < end; ++created_) {
        if (createGroup(created_)) continue;
        box(createFailure_, MB_ICONERROR);
        DestroyWindow(hwnd_);
        return false;
    }
    return true;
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

// ---- Scrolling -----------------------------------------------------------------------------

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
        info.nMax = extent[bar] - 1;
        info.nPage = static_cast<UINT>(std::max(0, page[bar]));
        SetScrollInfo(view_, bar, &info, TRUE);
        const int most = std::max(0, extent[bar] - page[bar]);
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
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: target = info.nTrackPos; break;
    case SB_TOP: target = 0; break;
    case SB_BOTTOM: target = info.nMax; break;
    default:
        if (request < 0) target = -request - 1;
        break;
    }
    target = std::clamp(target, 0, std::max(0, info.nMax - static_cast<int>(info.nPage) + 1));
    int& position = bar == SB_HORZ ? scrollX_ : scrollY_;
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
    RECT client;
    if (!GetClientRect(view_, &client)) return;
    if (r.y < scrollY_) onScroll(SB_VERT, -r.y - 1);
    else if (r.y + r.height > scrollY_ + client.bottom) onScroll(SB_VERT, -(r.y + r.height - client.bottom) - 1);
    if (r.x < scrollX_) onScroll(SB_HORZ, -r.x - 1);
    else if (r.x + r.width > scrollX_ + client.right) onScroll(SB_HORZ, -(r.x + r.width - client.right) - 1);
}

// ---- Choices and pictures ------------------------------------------------------------------

void ToolWindow::readHeld() {
    const std::vector<Held> held = heldOptions(tool_);
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        groups_[g].held = held[g];
        choose(g, held[g].kind == Held::Option ? held[g].value : 0);
        updateNote(g);
    }
}

void ToolWindow::updateNote(std::size_t g) {
    const Held& held = groups_[g].held;
    const char* text = held.kind == Held::ChangedByHand ? kChangedByHand : held.kind == Held::NoOption ? kNoOption : "";
    SetWindowTextW(groups_[g].note, wide(text).c_str());
}

void ToolWindow::choose(std::size_t g, int value) {
    GroupControls& group = groups_[g];
    group.chosen = value;
    for (std::size_t o = 0; o < group.radios.size(); ++o) {
        const bool on = static_cast<int>(o + 1) == value;
        SendMessageW(group.radios[o], BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        // Tab comes to the chosen option, or to the first while none is.
        const LONG_PTR style = GetWindowLongPtrW(group.radios[o], GWL_STYLE);
        const bool stop = value == 0 ? o == 0 : on;
        SetWindowLongPtrW(group.radios[o], GWL_STYLE, stop ? style | WS_TABSTOP : style & ~static_cast<LONG_PTR>(WS_TABSTOP));
    }
    showPicture(g, value);
}

void ToolWindow::showPicture(std::size_t g, int value) {
    GroupControls& group = groups_[g];
    if (group.shown == value || g >= layout_.groups.size()) return;
    group.shown = value;
    const Group& table = tool_.groups[g];
    const char* path = value == 0 ? table.placeholder : table.options[static_cast<std::size_t>(value - 1)].preview;
    group.pictureName = wide(path);
    const Rect& panel = layout_.groups[g].panel;
    if (readsInsideFolder(path)) {
        group.picture = pictures_.load(group.pictureName, {panel.width, panel.height}, static_cast<int>(dpi_));
    } else {
        group.picture = {};
        group.picture.problem = L"leads out of the add-on's folder: not shown";
    }
    InvalidateRect(group.panel, nullptr, TRUE);
}

void ToolWindow::onDrawItem(const DRAWITEMSTRUCT& item) {
    for (const GroupControls& group : groups_) {
        if (item.hwndItem != group.panel) continue;
        const RECT& r = item.rcItem;
        FillRect(item.hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
        if (group.picture.bitmap) {
            MemoryDC memory(item.hDC);
            if (!memory) return;
            Selection selected(memory.handle(), group.picture.bitmap.handle());
            if (!selected) return;
            const Size s = group.picture.size;
            const int x = r.left + (r.right - r.left - s.width) / 2, y = r.top + (r.bottom - r.top - s.height) / 2;
            const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            GdiAlphaBlend(item.hDC, x, y, s.width, s.height, memory.handle(), 0, 0, s.width, s.height, blend);
        } else {
            // Its name and why, where the picture would be.
            const std::wstring text = group.pictureName + L"\n" + group.picture.problem;
            RECT inner = r;
            InflateRect(&inner, -MulDiv(4, dpi_, 96), -MulDiv(4, dpi_, 96));
            SetBkMode(item.hDC, TRANSPARENT);
            SetTextColor(item.hDC, GetSysColor(COLOR_BTNTEXT));
            const HGDIOBJ previous = SelectObject(item.hDC, font_ ? font_.handle() : GetStockObject(DEFAULT_GUI_FONT));
            DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &inner,
                      DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
            if (previous) SelectObject(item.hDC, previous);
            FrameRect(item.hDC, &r, GetSysColorBrush(COLOR_BTNSHADOW));
        }
        return;
    }
}

// ---- Commands ------------------------------------------------------------------------------

int ToolWindow::box(const std::string& text, UINT flags) {
    return MessageBoxW(hwnd_, wide(text).c_str(), wide(tool_.window.title).c_str(), flags);
}

void ToolWindow::onCommand(int id, int code, HWND control) {
    switch (id) {
    case kInstallId: return install();
    case IDCANCEL: DestroyWindow(hwnd_); return;
    case kUndoId: return restoreFrom(RestoreFrom::Backups);
    case kShippedId: return restoreFrom(RestoreFrom::Originals);
    default: break;
    }
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        for (std::size_t o = 0; o < groups_[g].radios.size(); ++o) {
            if (groups_[g].radios[o] != control || id != radioId(g, o)) continue;
            const int value = static_cast<int>(o + 1);
            if (code == BN_CLICKED) choose(g, value);
            // The panel follows the keyboard's focus, and shows the choice again when it leaves.
            if (code == BN_SETFOCUS) {
                showPicture(g, value);
                ensureVisible(layout_.groups[g].radios[o]);
                ensureVisible(layout_.groups[g].box);
            }
            if (code == BN_KILLFOCUS) showPicture(g, groups_[g].chosen);
            return;
        }
    }
}

void ToolWindow::install() {
    std::vector<int> felni;
    std::string missing;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        felni.push_back(groups_[g].chosen);
        if (groups_[g].chosen == 0) missing += std::string(missing.empty() ? "" : ", ") + tool_.groups[g].label;
    }
    if (!missing.empty()) {
        box(std::string(tool_.window.warning) + "\n\nStill to choose: " + missing, MB_ICONWARNING);
        return;
    }
    if (const std::string notHere = notHereText(tool_); !notHere.empty()) {
        box(notHere, MB_ICONERROR);
        return;
    }

    // What the install would do, from a dry run: the groups that change and the files written.
    InstallOptions dry;
    dry.dryRun = true;
    const InstallReport preview = [&] {
        WaitCursor waiting;
        return changer::install(tool_, felni.data(), dry);
    }();
    if (!preview.ok()) {
        box(failureBoxText(tool_, preview, currentFolderUtf8()) + notesText(preview), MB_ICONERROR);
        return;
    }
    std::string changes;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const Held& held = groups_[g].held;
        if (held.kind == Held::Option && held.value == felni[g]) continue;
        const std::string before = held.kind == Held::Option ? tool_.groups[g].options[held.value - 1].label
                                   : held.kind == Held::ChangedByHand ? kChangedByHand
                                                                      : kNoOption;
        changes += std::string("\n    ") + tool_.groups[g].label + ": " + before + " \u2192 " +
                   tool_.groups[g].options[felni[g] - 1].label;
    }
    std::string text = changes.empty() ? "No group changes its option." : "These groups change:" + changes;
    text += "\n\nThese files are written:";
    for (const std::string& file : preview.written) text += "\n    " + file;
    // A line added or removed by hand shifts what the install's fixed-length blocks take.
    std::string edits;
    for (const std::string& edit : preview.handEdits)
        if (!edit.empty()) edits += "\n    " + edit;
    if (!edits.empty()) text += "\n\nChanged by hand:" + edits;
    text += notesText(preview) + "\n\nInstall now?";
    if (box(text, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;

    const InstallReport report = [&] {
        WaitCursor waiting;
        return changer::install(tool_, felni.data());
    }();
    if (!report.ok()) {
        // The choices stay, so the player can mend the cause and press again.
        box(failureBoxText(tool_, report, currentFolderUtf8()) + notesText(report), MB_ICONERROR);
        return;
    }
    box(tool_.window.success + notesText(report), MB_ICONINFORMATION);
    DestroyWindow(hwnd_);
}

void ToolWindow::restoreFrom(RestoreFrom from) {
    if (const std::string notHere = notHereText(tool_); !notHere.empty()) {
        box(notHere, MB_ICONERROR);
        return;
    }
    const bool undo = from == RestoreFrom::Backups;
    const std::string question = undo ? "Put the files back as they were before the last install?"
                                      : "Put the files back as the add-on shipped them?";
    if (box(question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    const InstallReport report = [&] {
        WaitCursor waiting;
        return restore({&tool_}, from);
    }();
    if (!report.ok()) {
        box(failureBoxText(tool_, report, currentFolderUtf8()) + notesText(report), MB_ICONERROR);
        return;
    }
    std::string text = undo ? "The files are back as they were before the last install:" : "The files are back as the add-on shipped them:";
    for (const std::string& file : report.written) text += "\n    " + file;
    box(text + notesText(report), MB_ICONINFORMATION);
    readHeld();
}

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
    {
        WaitCursor waiting;
        if (!createGroupsUpTo(groups_.size())) return 2;
        // Only the pictures need COM, and starting it takes as long as showing a window.
        if (!apartment_.start()) {
            box("The pictures cannot be shown: COM did not start.", MB_ICONERROR);
            DestroyWindow(hwnd_);
            return 1;
        }
        readHeld();
        for (std::size_t g = 0; g < groups_.size(); ++g) showPicture(g, groups_[g].chosen);
    }
    // The first group's choice has the focus, so the keyboard works from the start.
    for (const GroupControls& g : groups_) {
        const int at = g.chosen > 0 ? g.chosen - 1 : 0;
        if (!g.radios.empty()) {
            SetFocus(g.radios[static_cast<std::size_t>(at)]);
            break;
        }
    }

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

// ---- Window procedures ---------------------------------------------------------------------

LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ToolWindow* window = g_window;
    // Until the tool is read and the window attached, the frame is only a window.
    if (!window) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_SIZE:
        window->onSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_DPICHANGED:
        window->onDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_COMMAND:
        window->onCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_NEXTDLGCTL:
        // The dialog manager asks this of the window for Tab; as a dialog would, move the focus.
        window->onNextControl(wParam, lParam);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK ViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ToolWindow* window = g_window;
    switch (message) {
    case WM_VSCROLL:
    case WM_HSCROLL:
        window->onScroll(message == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(wParam));
        return 0;
    case WM_MOUSEWHEEL:
        window->onWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    case WM_SIZE:
        window->onViewSize();
        return 0;
    case WM_DRAWITEM:
        window->onDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        // The controls on the window's face colour, as in a dialog.
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_COMMAND:
        window->onCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The window's classes, registered once: the frame is made again when it failed, to say why.
// Registering starts the window system. False, with GetLastError, if they cannot be.
bool registerToolWindowClasses(HINSTANCE instance) {
    WNDCLASSW existing;
    if (GetClassInfoW(instance, kWindowClass, &existing) && GetClassInfoW(instance, kViewClass, &existing)) return true;
    WNDCLASSW mainClass = {};
    mainClass.lpfnWndProc = MainProc;
    mainClass.hInstance = instance;
    mainClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    mainClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    mainClass.lpszClassName = kWindowClass;
    WNDCLASSW view = mainClass;
    view.lpfnWndProc = ViewProc;
    view.lpszClassName = kViewClass;
    return RegisterClassW(&mainClass) && RegisterClassW(&view);
}

}  // namespace

std::vector<Size> placeholderSizes(const Tool& tool) {
    std::vector<Size> sizes;
    for (const Group& group : tool.groups)
        sizes.push_back(readsInsideFolder(group.placeholder) ? PictureReader::size(wide(group.placeholder)) : Size{0, 0});
    return sizes;
}

HWND createToolFrame(HINSTANCE instance) {
    if (!registerToolWindowClasses(instance)) return nullptr;
    return CreateWindowExW(0, kWindowClass, L"", kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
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

int runToolWindow(HINSTANCE instance, HWND frame, const Tool& tool, std::vector<Size> placeholders, EarlyLayout early) {
    ToolWindow window(instance, tool, std::move(placeholders), std::move(early));
    g_window = &window;
    const int code = window.run(frame);
    g_window = nullptr;
    return code;
}

}  // namespace changer::toolwindow

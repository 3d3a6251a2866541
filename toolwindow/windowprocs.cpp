// The window's procedures, thin: the window's and the scrolled area's hand each message to one
// handler of the ToolWindow that runs. Their classes, the frame, and the run that attaches them.
#include "toolwindow_class.h"

#include "controlids.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace changer::toolwindow {

namespace {

ToolWindow* g_window = nullptr;

// The controls on the window's face colour, as in a dialog.
LRESULT onControlColour(HDC dc) {
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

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
    case WM_SETCURSOR:
        if (window->onSetCursor()) return TRUE;
        break;
    case DM_GETDEFID:
        return window->onGetDefaultId();
    case WM_ACTIVATE:
        if (window->onActivate(LOWORD(wParam) != WA_INACTIVE)) return 0;
        break;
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
    case WM_SETCURSOR:
        if (window->onSetCursor()) return TRUE;
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return onControlColour(reinterpret_cast<HDC>(wParam));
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

HWND createToolFrame(HINSTANCE instance) {
    if (!registerToolWindowClasses(instance)) return nullptr;
    return CreateWindowExW(0, kWindowClass, L"", kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
}

int runToolWindow(HINSTANCE instance, HWND frame, const Tool& tool, std::vector<Size> placeholders, EarlyLayout early) {
    ToolWindow window(instance, tool, std::move(placeholders), std::move(early));
    g_window = &window;
    const int code = window.run(frame);
    g_window = nullptr;
    return code;
}

}  // namespace changer::toolwindow

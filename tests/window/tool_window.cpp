/*
 * Starts a tool's program as a separate process, drives it from outside with window messages and
 * reads back what it shows. The constructor launches the process and waits for its main window;
 * the handles it stores there serve the later calls. Windows are found by process id plus class
 * name, so a window of another program with the same class is not taken. Windows, boxes and pixels
 * are polled for until a deadline. A message box is handled in order: press a button, waitForBox,
 * then answer. Icons and captures are read from the screen itself, so a window lying on top would
 * be read instead.
 */
#include "tool_window.h"

#include "widetext.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace window_test {

namespace {

DWORD processOf(HWND hwnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

std::string className(HWND hwnd) {
    char name[256] = "";
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

struct Search {
    DWORD pid;
    const char* className;
    HWND found;
};

// TRUE lets EnumWindows go on and FALSE stops it at the first match. Stopping makes EnumWindows
// itself return FALSE, so findTopLevel goes by `found`, which stays null when nothing matched.
BOOL CALLBACK matchWindow(HWND hwnd, LPARAM lParam) {
    auto& search = *reinterpret_cast<Search*>(lParam);
    if (processOf(hwnd) != search.pid || !IsWindowVisible(hwnd) || className(hwnd) != search.className) return TRUE;
    search.found = hwnd;
    return FALSE;
}

HWND findTopLevel(DWORD pid, const char* className) {
    Search search{pid, className, nullptr};
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Tries the condition before looking at the clock, so it runs at least once. The unsigned
// subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives 0x20, 32 ms. A
// timeout returns false, and the caller decides whether that is an error.
template <class Condition>
bool waitUntil(Condition condition, DWORD milliseconds = kPatience) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > milliseconds) return false;
        Sleep(10);
    }
    return true;
}

// Reads a window's pixels from the screen, as the user sees them.
std::vector<COLORREF> screenPixels(const RECT& r) {
    const int width = r.right - r.left, height = r.bottom - r.top;
    std::vector<COLORREF> pixels;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height stores the rows top down, so the pixels come out in reading order. At 32
    // bits a pixel the rows have no padding, which lets one index run over width * height.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
        // GDI may batch the copy; without the flush, `bits` could be read before the pixels are
        // there.
        GdiFlush();
        const auto* quads = static_cast<const RGBQUAD*>(bits);
        for (int i = 0; i < width * height; ++i) pixels.push_back(RGB(quads[i].rgbRed, quads[i].rgbGreen, quads[i].rgbBlue));
        // A bitmap cannot be deleted while it is selected into a device context, so the earlier
        // one goes back first.
        SelectObject(memory, previous);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Which of the standard icons a box shows, told by the colours of its icon: the error icon is
// mostly red, the warning icon yellow, the information icon blue.
Icon iconOf(HWND box) {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (className(child) != "Static" || (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) continue;
        RECT r;
        GetWindowRect(child, &r);
        int red = 0, yellow = 0, blue = 0;
        for (COLORREF c : screenPixels(r)) {
            const int R = GetRValue(c), G = GetGValue(c), B = GetBValue(c);
            // For example (200, 40, 40) counts as red, (250, 200, 50) as yellow and (0, 120, 215)
            // as blue. White and greys count as none, so the background does not weigh in.
            if (R > 150 && G < 110 && B < 110) ++red;
            else if (R > 150 && G > 150 && B < 110) ++yellow;
            else if (B > 150 && R < 120) ++blue;
        }
        const int most = std::max({red, yellow, blue});
        // Too few coloured pixels means no icon, as when it has not been painted yet; waitForBox
        // reads again on None.
        if (most < 20) return Icon::None;
        return most == red ? Icon::Error : most == yellow ? Icon::Warning : Icon::Information;
    }
    return Icon::None;
}

}  // namespace

const char* iconName(Icon icon) {
    switch (icon) {
    case Icon::None: return "no icon";
    case Icon::Information: return "information";
    case Icon::Warning: return "warning";
    case Icon::Error: return "error";
    }
    return "?";
}

ToolWindow::ToolWindow(const ToolCase& tool, const fs::path& folder) : tool_(tool) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (!startProgram(tool.exe, "\"" + tool.exe + "\"", false, folder, startup, process_))
        throw std::runtime_error("cannot start " + tool.exe + " (error " + std::to_string(GetLastError()) + ")");
    const char* cls = tool.tool->window.className;
    if (!waitUntil([&] { return (main_ = findTopLevel(process_.dwProcessId, cls)) != nullptr; }))
        throw std::runtime_error(std::string("no window of class \"") + cls + "\" appeared");
}

ToolWindow::~ToolWindow() {
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 99);
        // TerminateProcess only starts the ending; the wait lets the process be gone before the
        // caller goes on, for instance to its folder's files.
        WaitForSingleObject(process_.hProcess, kPatience);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

HWND ToolWindow::control(int id) const {
    HWND hwnd = GetDlgItem(main_, id);
    if (!hwnd) throw std::runtime_error("no control with id " + std::to_string(id));
    return hwnd;
}

// Sent, so the click has been handled on return and checked() can be asked at once.
void ToolWindow::choose(int controlId) const { SendMessageA(control(controlId), BM_CLICK, 0, 0); }

bool ToolWindow::checked(int controlId) const {
    return SendMessageA(control(controlId), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Posted, not sent: a send would not return while the click's handler sits in a message box, and
// the test could never answer it.
void ToolWindow::pressInstall() const { PostMessageA(control(changer::kInstallButtonId), BM_CLICK, 0, 0); }

void ToolWindow::closeFromTitleBar() const { PostMessageA(main_, WM_SYSCOMMAND, SC_CLOSE, 0); }

HWND ToolWindow::findBox() const { return findTopLevel(process_.dwProcessId, "#32770"); }

Box ToolWindow::waitForBox() const {
    Box box;
    if (!waitUntil([&] { return (box.hwnd = findBox()) != nullptr; }))
        throw std::runtime_error("no message box appeared");
    wchar_t text[4096] = L"";
    // The text is set while the box is made; its icon shows once the box has painted. As UTF-8,
    // whatever the system's code page.
    waitUntil([&] { return GetDlgItemTextW(box.hwnd, 0xFFFF, text, 4096) > 0; });
    box.text = changer::utf8(text);
    // The box may open where an earlier one was, whose pixels stay on screen until the new box
    // paints: make it paint, then take the icon once two reads agree.
    Icon previous = Icon::None;
    // `previous` holds the last read, so None, Error, Error ends at the third. On timeout the last
    // read stands without an exception; a box with no icon therefore takes the full two seconds.
    waitUntil([&] {
        RedrawWindow(box.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        box.icon = iconOf(box.hwnd);
        return std::exchange(previous, box.icon) == box.icon && box.icon != Icon::None;
    }, 2000);
    return box;
}

void ToolWindow::answer(const Box& box) const {
    PostMessageA(box.hwnd, WM_COMMAND, IDOK, 0);
    // Waiting until the box is gone keeps the next waitForBox from finding this one again.
    if (!waitUntil([&] { return !IsWindow(box.hwnd); })) throw std::runtime_error("the box did not close");
}

bool ToolWindow::boxShown() const {
    // A box would be made within the handling of what came before this message.
    DWORD_PTR ignored;
    SendMessageTimeoutA(main_, WM_NULL, 0, 0, SMTO_BLOCK, kPatience, &ignored);
    return findBox() != nullptr;
}

COLORREF ToolWindow::pixel(POINT client) const {
    HDC dc = GetDC(main_);
    const COLORREF colour = GetPixel(dc, client.x, client.y);
    ReleaseDC(main_, dc);
    return colour;
}

// Returns the last colours read whether or not they matched, so the caller compares them and can
// show the difference. `wanted` must be as long as `points`, or the wait runs to its end.
std::vector<COLORREF> ToolWindow::waitForPixels(const std::vector<POINT>& points,
                                                const std::vector<COLORREF>& wanted) const {
    std::vector<COLORREF> seen(points.size());
    waitUntil([&] {
        for (std::size_t i = 0; i < points.size(); ++i) seen[i] = pixel(points[i]);
        return seen == wanted;
    });
    return seen;
}

ToolWindow::Capture ToolWindow::capture() const {
    RECT r;
    GetClientRect(main_, &r);
    // Two points, the rectangle's corners, go from client to screen coordinates, which
    // screenPixels needs.
    MapWindowPoints(main_, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return {r.right - r.left, r.bottom - r.top, screenPixels(r)};
}

POINT ToolWindow::clientToScreen(POINT client) const {
    ClientToScreen(main_, &client);
    return client;
}

// Empty when the program is still running after the wait, which differs from an exit code of 0.
std::optional<DWORD> ToolWindow::waitForExit(DWORD milliseconds) const {
    if (WaitForSingleObject(process_.hProcess, milliseconds) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

std::string hex(COLORREF colour) {
    char text[16];
    // A COLORREF keeps red in its lowest byte, so printing the number whole would swap red and
    // blue: 0x000080FF is written "#ff8000".
    std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    return text;
}

std::string hex(const std::vector<COLORREF>& colours) {
    std::string text;
    for (COLORREF c : colours) text += (text.empty() ? "" : " ") + hex(c);
    return text;
}

}  // namespace window_test

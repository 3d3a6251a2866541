// The window mechanics shared by both tools: a thin WndProc that hands each message to one
// handler, and the handlers, driven by the tool's tables.
#include "choicewindow.h"

#include "addonfolder.h"
#include "advice.h"
#include "win32gdi.h"
#include "files.h"
#include "widetext.h"
#include "guard.h"
#include "install.h"

#include <string>

HINSTANCE g_hinst = nullptr;

namespace changer {

// ---- Pictures ------------------------------------------------------------------------------

Bitmap Bitmap::load(const char* path) {
    if (!readsInsideFolder(path)) return {};  // a picture is shown from the add-on's folder only
    HANDLE image = LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    if (!image) return {};
    Bitmap bitmap;
    bitmap.handle_ = static_cast<HBITMAP>(image);
    BITMAP info;
    if (GetObjectA(bitmap.handle_, sizeof info, &info) != sizeof info) return {};
    bitmap.width_ = info.bmWidth;
    bitmap.height_ = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    return bitmap;
}

void Bitmap::reset() {
    if (handle_) DeleteObject(handle_);
    handle_ = nullptr;
    width_ = height_ = 0;
}

void Bitmap::swap(Bitmap& other) noexcept {
    std::swap(handle_, other.handle_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
}

void loadPlaceholders(const Tool& tool, const ChoiceState& state) {
    for (std::size_t g = 0; g < state.count && g < tool.groups.size(); ++g) {
        *state.slots[g] = Bitmap::load(tool.groups[g].placeholder);
        state.felni[g] = 0;
    }
}

namespace {

// ---- The running tool ----------------------------------------------------------------------

struct Session {
    const Tool& tool;
    ChoiceState state;
};
const Session* g_session = nullptr;
// Why WM_CREATE failed, for the error WinMain shows.
std::string g_createFailure;

HBRUSH backgroundBrush() { return GetSysColorBrush(COLOR_BTNFACE); }

// Every message the user sees goes through here.
void showMessage(HWND owner, const std::string& text, UINT icon) {
    MessageBoxW(owner, wide(text).c_str(), L"", icon);  // the engine's words are UTF-8
}

std::string errorCode() { return " (error " + std::to_string(GetLastError()) + ")"; }

RECT panelRect(const Group& group) {
    return {group.panel.x, group.panel.y, group.panel.x + kPanelWidth, group.panel.y + kPanelHeight};
}

// The part of a panel its picture covers: the picture's own size, at most the panel's.
RECT pictureRect(const Group& group, const Bitmap& picture) {
    RECT r = panelRect(group);
    if (picture.width() < kPanelWidth) r.right = r.left + picture.width();
    if (picture.height() < kPanelHeight) r.bottom = r.top + picture.height();
    return r;
}

// ---- Messages ------------------------------------------------------------------------------

HWND createButton(HWND parent, HINSTANCE instance, DWORD style, int id, const char* text, const Rect& r) {
    HWND child = CreateWindowExA(0, "button", text, style | WS_CHILD | WS_VISIBLE, r.x, r.y, r.width, r.height,
                                 parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (!child) g_createFailure = "The control \"" + std::string(text) + "\" could not be created" + errorCode() + ".";
    return child;
}

bool onCreate(HWND hwnd, const CREATESTRUCTA& create, HWND& hwndButton) {
    const Tool& tool = g_session->tool;
    for (const Group& group : tool.groups) {
        if (!createButton(hwnd, g_hinst, BS_GROUPBOX, 0, group.label, group.box)) return false;
        // WS_GROUP on each group's first radio button keeps one check mark per group.
        DWORD groupStart = WS_GROUP;
        for (const Option& option : group.options) {
            if (!createButton(hwnd, g_hinst, BS_AUTORADIOBUTTON | groupStart, option.controlId, option.label,
                              option.radio))
                return false;
            groupStart = 0;
        }
    }
    hwndButton = createButton(hwnd, create.hInstance, BS_PUSHBUTTON, kInstallButtonId, tool.window.buttonLabel,
                              tool.window.button);
    return hwndButton != nullptr;
}

void onPaint(HWND hwnd) {
    PaintDC paint(hwnd);
    if (!paint) return;
    const HDC dc = paint.handle();
    // The controls inside the panels draw themselves; the panels must not paint over them, and
    // the window is invalidated without its children.
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r;
        if (!IsWindowVisible(child) || !GetWindowRect(child, &r)) continue;
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
        ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
    }

    const Tool& tool = g_session->tool;
    const ChoiceState& state = g_session->state;
    // Panel area that no picture covers shows the background, not what an earlier picture left.
    Region uncovered, pictures;
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        Region panel(panelRect(tool.groups[g]));
        CombineRgn(uncovered.handle(), uncovered.handle(), panel.handle(), RGN_OR);
        if (!*state.slots[g]) continue;
        Region picture(pictureRect(tool.groups[g], *state.slots[g]));
        CombineRgn(pictures.handle(), pictures.handle(), picture.handle(), RGN_OR);
    }
    CombineRgn(uncovered.handle(), uncovered.handle(), pictures.handle(), RGN_DIFF);
    FillRgn(dc, uncovered.handle(), backgroundBrush());

    // Table order: later panels cover earlier ones.
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        const Bitmap& picture = *state.slots[g];
        if (!picture) continue;
        MemoryDC memory(dc);
        if (!memory) continue;
        Selection selected(memory.handle(), picture.handle());
        if (!selected) continue;
        const RECT r = pictureRect(tool.groups[g], picture);
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory.handle(), 0, 0, SRCCOPY);
    }
}

// The folder the tool runs in, as the box names it. `tooLong`: the name does not fit MAX_PATH,
// which is all the tool can read.
std::string currentFolder(bool* tooLong = nullptr) {
    wchar_t wide[MAX_PATH];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, wide);
    if (tooLong) *tooLong = n >= MAX_PATH;
    if (n == 0 || n >= MAX_PATH) return ".";
    return utf8(wide);
}

// The program's own folder when its name is too long for a program to be started in (Windows
// then starts it in another folder, such as C:\windows), or "".
std::string programFolderTooLong() {
    std::wstring name(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0 || n >= name.size()) return "";
    name.resize(n);
    const std::size_t slash = name.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return "";
    name.resize(slash);
    // A current folder holds at most MAX_PATH - 2 characters, since a backslash and the NUL follow.
    if (name.size() + 2 <= MAX_PATH) return "";
    return utf8(name);
}

enum class AfterCommand { WindowStays, WindowDestroyed };

AfterCommand install(HWND hwnd) {
    const Tool& tool = g_session->tool;
    const ChoiceState& state = g_session->state;
    for (std::size_t g = 0; g < state.count; ++g) {
        if (state.felni[g] != 0) continue;
        showMessage(hwnd, tool.window.warning, MB_ICONWARNING);
        return AfterCommand::WindowStays;
    }
    // Not the add-on's folder: say so, and leave no lock file there.
    if (!addonHere(tool)) {
        bool tooLong = false;
        const std::string folder = currentFolder(&tooLong);
        showMessage(hwnd, notHereBoxText(tool, tooLong ? "" : folder, programFolderTooLong()), MB_ICONERROR);
        return AfterCommand::WindowStays;
    }
    const InstallReport report = [&] {
        WaitCursor waiting;
        return changer::install(tool, state.felni);
    }();
    if (!report.ok()) {
        // The choices stay, so the user can mend the cause and press again.
        showMessage(hwnd, failureBoxText(tool, report, currentFolder()) + notesText(report), MB_ICONERROR);
        return AfterCommand::WindowStays;
    }
    showMessage(hwnd, tool.window.success + notesText(report), MB_ICONINFORMATION);
    DestroyWindow(hwnd);
    return AfterCommand::WindowDestroyed;
}

void choose(int controlId) {
    const Tool& tool = g_session->tool;
    const ChoiceState& state = g_session->state;
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        const Span<Option>& options = tool.groups[g].options;
        for (std::size_t o = 0; o < options.size(); ++o) {
            if (options[o].controlId != controlId) continue;
            *state.slots[g] = Bitmap::load(options[o].preview);
            state.felni[g] = static_cast<int>(o + 1);
            return;
        }
    }
}

AfterCommand onCommand(HWND hwnd, WPARAM wParam, LPARAM lParam, HWND hwndButton) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kInstallButtonId && code == 0 && reinterpret_cast<HWND>(lParam) == hwndButton &&
        install(hwnd) == AfterCommand::WindowDestroyed)
        return AfterCommand::WindowDestroyed;
    if (code == 0) {
        choose(id);
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    return AfterCommand::WindowStays;
}

}  // namespace

int runChoiceWindow(HINSTANCE instance, const Tool& tool, const ChoiceState& state) {
    g_hinst = instance;
    const Session session{tool, state};
    g_session = &session;
    if (state.count != tool.groups.size()) {
        showMessage(nullptr, "The program has " + std::to_string(state.count) + " image slots for " +
                                 std::to_string(tool.groups.size()) + " option groups.",
                    MB_ICONERROR);
        return 3;
    }

    WNDCLASSA wc = {};
    wc.style = 0;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = backgroundBrush();
    wc.lpszClassName = tool.window.className;
    if (!RegisterClassA(&wc)) {
        showMessage(nullptr, "The window class \"" + std::string(tool.window.className) +
                                 "\" could not be registered" + errorCode() + ".",
                    MB_ICONERROR);
        return 1;
    }

    const Rect& frame = tool.window.frame;
    HWND hwnd = CreateWindowExA(0, tool.window.className, tool.window.title, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                frame.x, frame.y, frame.width, frame.height, nullptr, nullptr, instance, nullptr);
    if (!hwnd) {
        std::string text = "The window \"" + std::string(tool.window.title) + "\" could not be created";
        text += g_createFailure.empty() ? errorCode() + "." : ": " + g_createFailure;
        showMessage(nullptr, text, MB_ICONERROR);
        return 2;
    }

    MSG msg;
    BOOL got;
    while ((got = GetMessageA(&msg, nullptr, 0, 0)) > 0) DispatchMessageA(&msg);
    return got == 0 ? static_cast<int>(msg.wParam) : 4;
}

}  // namespace changer

LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    using namespace changer;
    static HWND hwndButton;  // the install button: the one source of the install command
    switch (message) {
    case WM_CREATE:
        // A window without all its controls is of no use: CreateWindowExA then fails.
        if (!onCreate(hwnd, *reinterpret_cast<const CREATESTRUCTA*>(lParam), hwndButton)) return -1;
        break;
    case WM_PAINT:
        onPaint(hwnd);
        break;
    case WM_COMMAND:
        if (onCommand(hwnd, wParam, lParam, hwndButton) == AfterCommand::WindowDestroyed) return 0;
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

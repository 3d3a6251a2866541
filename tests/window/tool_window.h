// A running tool seen from outside, as a user's clicks and eyes meet it: its window, its
// controls, its panels' pixels and its message boxes.
#pragma once

#include "addon.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace window_test {

enum class Icon { None, Information, Warning, Error };
const char* iconName(Icon icon);

struct Box {
    HWND hwnd = nullptr;
    std::string text;
    Icon icon = Icon::None;
};

// Waits used for everything the tool does on its own time (painting, boxes, exiting). They end
// as soon as the awaited state is there; the limits only bound a failing run.
constexpr DWORD kPatience = 10000;

class ToolWindow {
public:
    // Starts the tool with `folder` as its working directory and waits for its window.
    ToolWindow(const ToolCase& tool, const fs::path& folder);
    ~ToolWindow();  // ends the tool if it still runs
    ToolWindow(const ToolWindow&) = delete;
    ToolWindow& operator=(const ToolWindow&) = delete;

    HWND main() const { return main_; }
    const ToolCase& toolCase() const { return tool_; }
    HWND control(int id) const;
    bool isOpen() const { return IsWindow(main_) != FALSE; }

    // A radio button's click; returns once the window has handled the command.
    void choose(int controlId) const;
    bool checked(int controlId) const;
    // The install button's click; posted, as a modal box may follow.
    void pressInstall() const;
    // What closing from the title bar sends.
    void closeFromTitleBar() const;

    // The tool's next message box (throws when none comes).
    Box waitForBox() const;
    // Presses the box's OK button and waits until the box is gone.
    void answer(const Box& box) const;
    // Whether a box of the tool is up once the tool has handled everything sent to it so far.
    bool boxShown() const;

    // Screen colour at a point of the client area.
    COLORREF pixel(POINT client) const;
    // Waits until every point shows its colour; returns the colours seen last.
    std::vector<COLORREF> waitForPixels(const std::vector<POINT>& points, const std::vector<COLORREF>& wanted) const;

    // The client area as it is on screen, row by row.
    struct Capture {
        int width = 0, height = 0;
        std::vector<COLORREF> pixels;
        COLORREF at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    };
    Capture capture() const;

    POINT clientToScreen(POINT client) const;

    // The exit code, or nothing while the tool still runs after the wait.
    std::optional<DWORD> waitForExit(DWORD milliseconds = kPatience) const;

private:
    HWND findBox() const;

    const ToolCase& tool_;
    PROCESS_INFORMATION process_ = {};
    HWND main_ = nullptr;
};

std::string hex(COLORREF colour);
std::string hex(const std::vector<COLORREF>& colours);

}  // namespace window_test

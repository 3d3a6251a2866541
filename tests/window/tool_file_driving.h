// Driving the window a tool file makes from outside, as its player would: waiting until it is
// ready, keys, the focus, and what its radio buttons show.
#pragma once

#include "tool_file_addon.h"
#include "tool_window.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace window_test {

// A control's rectangle in `parent`'s client coordinates.
RECT rectIn(HWND control, HWND parent);

// Waits until the window is ready for the player: its focus is on one of its controls, which
// it puts there once every group is made and shows what the files hold, or one of its boxes is
// up; then until it waits for input. (WaitForInputIdle alone may return while the window still
// makes its groups.)
void waitUntilIdle(const ToolWindow& window);

// The control that has the keyboard focus in the window's thread (or its box's).
HWND focusedControl(const ToolWindow& window);

// Presses a key (with `modifier` held, such as VK_SHIFT or VK_MENU, when given) as a keyboard
// does, into the window in the foreground, which the focus of the window's thread is in.
void pressKey(const ToolWindow& window, UINT key, UINT modifier = 0);

// The key that the control's label underlines (Alt and it choose the control); 0 for none.
UINT accessKeyOf(HWND control);

// Whether the part `r` (client coordinates) of a capture shows a focus rectangle: a dotted line,
// every other pixel off the background, along a row and a column.
bool showsFocusRectangle(const ToolWindow::Capture& shot, const RECT& r);

// The option (from 1) checked in each group; 0 where none is.
std::vector<int> checkedValues(const ToolWindow& window, const changer::Tool& tool);

// A generated add-on in `folder` after changer's installs of these values ("2 2", ...), in turn.
std::unique_ptr<GeneratedTool> writeInstalledAddon(const fs::path& folder, const ToolShape& shape,
                                                   const std::vector<std::string>& installs);
// The same in `folder` and in `twin`; the tool as written into `folder`.
std::unique_ptr<GeneratedTool> writeTwinAddons(const fs::path& folder, const fs::path& twin, const ToolShape& shape,
                                               const std::vector<std::string>& installs);

// What a program that shows one box instead of its window showed: the box's text, whether a
// window of the tool's showed too, and the exit code once the box is answered.
struct StartBox {
    std::string text;
    bool window = false;
    DWORD exitCode = 99;
};
// Starts `exe` with `arguments` in `folder` and answers its box.
StartBox startAndReadBox(const std::string& exe, const std::string& arguments, const fs::path& folder);

// The characters of `text` (UTF-8) that the system's message font, which boxes and the window's
// controls use, has no glyph for.
std::wstring missingGlyphs(const std::string& text);

// The author's `changer --tool truck.toml pack truck.zip --check` in `author`, with the window
// the build made, and the zip unzipped into each of `players` as a player would: "" when all
// went well, else what went wrong.
std::string packAndUnzip(const fs::path& author, const std::vector<fs::path>& players);

// Answers the install's question, then the success box, and the program ends with 0.
void confirmInstall(const ToolWindow& window, const changer::Tool& tool);

// Whether `part` is in `text`.
inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The lines of the install question's "These groups change:" list; "" when it has none.
std::string changesListed(const std::string& text);

// "1 3 2": the values as changer takes them.
std::string valuesText(const std::vector<int>& chosen);

}  // namespace window_test

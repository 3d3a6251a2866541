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

// Sends a key to whatever has the keyboard focus in the window's thread, as a keyboard would.
void pressKey(const ToolWindow& window, UINT key);

// The option (from 1) checked in each group; 0 where none is.
std::vector<int> checkedValues(const ToolWindow& window, const changer::Tool& tool);

// The same generated add-on in `folder` and in `twin`, each after changer's installs of these
// values ("2 2", ...), in turn; the tool as written into `folder`.
std::unique_ptr<GeneratedTool> writeTwinAddons(const fs::path& folder, const fs::path& twin, const ToolShape& shape,
                                               const std::vector<std::string>& installs);

// Answers the install's question, then the success box, and the program ends with 0.
void confirmInstall(const ToolWindow& window, const changer::Tool& tool);

// "1 3 2": the values as changer takes them.
std::string valuesText(const std::vector<int>& felni);

}  // namespace window_test

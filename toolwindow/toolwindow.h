// The window a tool file makes: laid out from the tool's data at the monitor's DPI, driven by
// mouse or keyboard, starting from what the files hold now.
#pragma once

#include "layout.h"
#include "tooltable.h"

#include <windows.h>

#include <vector>

namespace changer::toolwindow {

// Registers the window's classes, which starts the window system (the first use of it takes
// as long as reading a large tool file). False, with GetLastError, if they cannot be.
bool registerToolWindowClasses(HINSTANCE instance);

// Each group's placeholder picture's own size ({0, 0} where it tells none), which the layout
// needs before the window is made; only pictures inside the add-on's folder are read.
std::vector<Size> placeholderSizes(const Tool& tool);

// Runs the window in the working folder until it closes. Returns the exit code: 0 after an
// install or a close, non-zero if the window could not be made.
int runToolWindow(HINSTANCE instance, const Tool& tool, std::vector<Size> placeholders);

}  // namespace changer::toolwindow

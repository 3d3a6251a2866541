// The window a tool file makes: laid out from the tool's data at the monitor's DPI, driven by
// mouse or keyboard, starting from what the files hold now.
#pragma once

#include "tooltable.h"

#include <windows.h>

namespace changer::toolwindow {

// Runs the window in the working folder until it closes. Returns the exit code: 0 after an
// install or a close, non-zero if the window could not be made.
int runToolWindow(HINSTANCE instance, const Tool& tool);

}  // namespace changer::toolwindow

// The window a tool file makes: laid out from the tool's data at the monitor's DPI, driven by
// mouse or keyboard, starting from what the files hold now.
#pragma once

#include "layout.h"
#include "tooltable.h"
#include "win32gdi.h"

#include <windows.h>

#include <vector>

namespace changer::toolwindow {

// Each group's placeholder picture's own size ({0, 0} where it tells none), which the layout
// needs before the window is made; only pictures inside the add-on's folder are read.
std::vector<Size> placeholderSizes(const Tool& tool);

// The window, made hidden and empty before the tool file is read: making the first window of a
// program is most of its start, and this way it overlaps the reading. Null, with GetLastError,
// if it cannot be made.
HWND createToolFrame(HINSTANCE instance);

// The layout worked out on the reading thread, for where a new window opens: the primary
// monitor, at the system's DPI. The window takes it when it opens there at that DPI.
struct EarlyLayout {
    UINT dpi = 0;  // 0: none was worked out
    RECT work{};   // the monitor's work area it fits
    GdiObject<HFONT> font;
    WindowLayout layout;
};
EarlyLayout layOutEarly(const Tool& tool, const std::vector<Size>& placeholders);

// The wait cursor, from before the window is made until it is ready for the player; the arrow
// again, for a box shown instead of the window.
void showBusy();
void showReady();

// Runs the window in `frame` (createToolFrame's) in the working folder until it closes. Returns
// the exit code: 0 after an install or a close, non-zero if the window could not be made.
int runToolWindow(HINSTANCE instance, HWND frame, const Tool& tool, std::vector<Size> placeholders, EarlyLayout early);

}  // namespace changer::toolwindow

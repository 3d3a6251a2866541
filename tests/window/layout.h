// Where things are in a tool's window, and what it should show, worked out from its tables.
#pragma once

#include "addon.h"

#include <windows.h>

#include <vector>

namespace window_test {

RECT toRect(const changer::Rect& r);
RECT panelRect(const changer::Group& group);
POINT centre(const RECT& r);
bool contains(const RECT& r, POINT p);

// Every control the window has, in creation order.
struct ControlLayout {
    const char* text;
    int id;
    RECT rect;  // client coordinates
    DWORD style;
};
std::vector<ControlLayout> controlLayouts(const changer::Tool& tool);

// A point of the group's panel inside `area` (client coordinates) that no later panel and no
// control covers, so it shows what the group's panel shows; {-1, -1} if there is none.
POINT visiblePanelPoint(const changer::Tool& tool, std::size_t group, const RECT& area, const RECT& client);

enum class Pattern { First, Last, Mixed };
const char* patternName(Pattern pattern);
// One option value per group (counted from 1).
std::vector<int> choices(const changer::Tool& tool, Pattern pattern);
// The control id of a group's option value.
int controlId(const changer::Tool& tool, std::size_t group, int value);

// What each group's panel shows for these values (0: the placeholder) with `folder` as the
// working directory: the picture's colour, or the background where the picture is missing.
std::vector<COLORREF> panelColours(const changer::Tool& tool, const std::vector<int>& chosen, const fs::path& folder);

}  // namespace window_test

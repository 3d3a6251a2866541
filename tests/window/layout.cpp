/*
 * Turns a tool's tables into what the tests expect of its window: rectangles in client
 * coordinates, controls in creation order, a choice for each group and the colour each panel
 * should show. Groups are counted from 0 but option values from 1, so a value becomes an index by
 * subtracting 1. Overlap follows table order: a later group's panel covers an earlier one, and
 * controls cover panels.
 */
#include "layout.h"

namespace window_test {

RECT toRect(const changer::Rect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

RECT panelRect(const changer::Group& group) {
    return {group.panel.x, group.panel.y, group.panel.x + changer::kPanelWidth,
            group.panel.y + changer::kPanelHeight};
}

POINT centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The right and bottom edges are outside, as in Win32 rectangles, so two that touch share no
// point.
bool contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

std::vector<ControlLayout> controlLayouts(const changer::Tool& tool) {
    std::vector<ControlLayout> controls;
    const DWORD child = WS_CHILD | WS_VISIBLE;
    for (const changer::Group& group : tool.groups) {
        controls.push_back({group.label, 0, toRect(group.box), child | BS_GROUPBOX});
        for (const changer::Option& option : group.options) {
            // WS_GROUP on a group's first radio button ends the previous run, so checking one
            // option clears only its own group's others.
            const DWORD firstInGroup = &option == group.options.begin() ? WS_GROUP : 0;
            controls.push_back({option.label, option.controlId, toRect(option.radio),
                             child | BS_AUTORADIOBUTTON | firstInGroup});
        }
    }
    controls.push_back({tool.window.buttonLabel, changer::kInstallButtonId, toRect(tool.window.button),
                     child | BS_PUSHBUTTON});
    return controls;
}

POINT visiblePanelPoint(const changer::Tool& tool, std::size_t group, const RECT& area, const RECT& client) {
    const std::vector<ControlLayout> controls = controlLayouts(tool);
    RECT r;
    const RECT panel = panelRect(tool.groups[group]);
    // Without an overlap r comes out empty, the loops never run and {-1, -1} is returned.
    IntersectRect(&r, &panel, &area);
    for (int y = r.top + 2; y < r.bottom - 2; y += 4) {
        for (int x = r.left + 2; x < r.right - 2; x += 4) {
            const POINT p{x, y};
            bool covered = !contains(client, p);
            for (std::size_t later = group + 1; later < tool.groups.size() && !covered; ++later)
                covered = contains(panelRect(tool.groups[later]), p);
            for (const ControlLayout& control : controls) covered = covered || contains(control.rect, p);
            if (!covered) return p;
        }
    }
    return {-1, -1};
}

const char* patternName(Pattern pattern) {
    switch (pattern) {
    case Pattern::First: return "FirstOptions";
    case Pattern::Last: return "LastOptions";
    case Pattern::Mixed: return "MixedOptions";
    }
    return "?";
}

std::vector<int> choices(const changer::Tool& tool, Pattern pattern) {
    std::vector<int> chosen;
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        const int count = static_cast<int>(tool.groups[g].options.size());
        // Mixed steps through the options by group index: with three options each, groups 0 to 3
        // get 1, 2, 3, 1. It divides by the count, so a group needs at least one option.
        chosen.push_back(pattern == Pattern::First  ? 1
                        : pattern == Pattern::Last ? count
                                                   : static_cast<int>(g) % count + 1);
    }
    return chosen;
}

int controlId(const changer::Tool& tool, std::size_t group, int value) {
    return tool.groups[group].options[value - 1].controlId;
}

std::vector<COLORREF> panelColours(const changer::Tool& tool, const std::vector<int>& chosen, const fs::path& folder) {
    std::vector<COLORREF> colours;
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        const changer::Group& group = tool.groups[g];
        const char* picture = chosen[g] == 0 ? group.placeholder : group.options[chosen[g] - 1].preview;
        // The tool's pictures are looked up by the path as the table writes it; a colour is asked
        // for only when the file exists.
        colours.push_back(fs::exists(folder / picture) ? colourOf(picture) : GetSysColor(COLOR_BTNFACE));
    }
    return colours;
}

}  // namespace window_test

// What the window starts from: what the files hold, the earlier choices after a change from
// outside, and each group's picture. Read on a thread of its own while the window makes its
// controls, which for a large tool take as long.
#pragma once

#include "earlierchoices.h"
#include "held.h"
#include "layout.h"
#include "pictures.h"
#include "status.h"
#include "tooltable.h"

#include <windows.h>

#include <vector>

namespace changer::toolwindow {

struct StartReading {
    StatusReport status;
    std::vector<Held> held;
    EarlierChoices earlier;
    std::vector<Picture> pictures;  // each group's, for the option it starts with; none without COM
    // The option (from 1) group `g` starts with: its earlier choice, else what its block holds.
    int startsWith(std::size_t g) const { return earlier.choices[g] ? earlier.choices[g] : held[g].option(); }
};

// `panels`: each group's picture panel, at `dpi`; the pictures of the first `pictures` groups
// are read (those in sight: the others are read as their groups are made). Nothing else may
// read the engine's files meanwhile.
StartReading readAtStart(const Tool& tool, const std::vector<Rect>& panels, UINT dpi, std::size_t pictures);

// One past the last group in sight when a window of `layout` opens.
std::size_t groupsInSight(const WindowLayout& layout);
// Each group's picture panel.
std::vector<Rect> panelsOf(const WindowLayout& layout);

}  // namespace changer::toolwindow

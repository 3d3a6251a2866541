// What each picture of the demo add-on shows, so the window reads right to a player: the group
// and the option the picture stands for in big words, a simple drawing of the part, and the
// picture's file name in small print.
#pragma once

#include "picture.h"
#include "tooltable.h"

#include <string>
#include <vector>

namespace demo {

// The tools whose tables name the pictures, and the row the player's eye must not find covered:
// drawings stay above `clearY` and the file name below it, so the canvas's background shows
// there (the row --colors reports the background from).
struct PreviewContext {
    std::vector<const changer::Tool*> tools;
    int clearY;
};

// Draws the picture at `tablePath` on `canvas` (already filled with its background and border)
// in `ink`. It means the first option in table order that previews it, or, for a placeholder,
// a prompt to choose that points at the group box. False when some text does not fit.
bool drawPreview(Canvas& canvas, const PreviewContext& context, const std::string& tablePath, Rgb ink);

}  // namespace demo

// Whether a picture of the tables is one that the window serving the tool shows in its panel.
#pragma once

#include <string>
#include <string_view>

namespace changer {

enum class PictureWindow {
    BuiltIn,  // partschanger, tyrechanger: a BMP that LoadImage loads, copied into the panel as it is
    Generic,  // changerwindow: a BMP, PNG or JPEG through the Windows Imaging Component, scaled to fit
};

// "not found", "cannot be read (...)", or why `window` cannot show the picture; empty when it can.
// The file is read once, in pieces, never whole.
std::string pictureProblem(std::string_view tablePath, PictureWindow window);

}  // namespace changer

// The geometry of a window for any tool, worked out from its labels, its pictures, the message
// font and the DPI: what a tool file leaves out is laid out here, what it gives is used as given
// where it hides nothing (a box grows to hold its note, the frame to hold the buttons).
// Pure arithmetic, so that it is checked natively; the window measures text for it.
#pragma once

#include "tooltable.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace changer {

struct Size {
    int width, height;
};

// The size of UTF-8 text in the message font at the window's DPI, in pixels: on one line when
// `wrapWidth` is 0, else broken at word boundaries into lines at most that wide where it can be
// (a word wider than that stays whole, and the size says so).
using MeasureText = std::function<Size(std::string_view text, int wrapWidth)>;

struct FontMetrics {
    int dpi;          // 96 is 100 %
    int averageWidth; // the font's average character width in pixels: 4 horizontal dialog units
    int height;       // its character height in pixels: 8 vertical dialog units
    MeasureText measure;
};

// Dialog units to pixels in a font, as Windows converts them.
int dluX(const FontMetrics& font, int units);
int dluY(const FontMetrics& font, int units);
// Pixels at 96 DPI, as a tool file gives its geometry, to pixels at the font's DPI.
int scaled(const FontMetrics& font, int pixels);

// The radio button's mark and the gap before its text, in dialog units: the text of a radio
// button of width W has W minus this.
constexpr int kRadioMarkDlu = 12;

// What the window is to fit, beyond the tool itself.
struct LayoutInput {
    // Each group's placeholder picture, in its own pixels; {0, 0} where none could be read. In
    // group order. The panel is sized to it; an option's picture is scaled to fit the panel.
    std::vector<Size> pictures;
    // Every text a group's note line may show ("changed by hand", ...): the line fits the widest.
    std::vector<std::string> notes;
    // The buttons under the groups, the install button first.
    std::vector<std::string> buttons;
    // The work area's size in pixels: the window's client area is at most this.
    Size workArea;
    // What the window's frame takes around its client area at the DPI (title bar and borders): a
    // frame the tool file gives is the window's outer size.
    Size nonClient{0, 0};
};

struct GroupLayout {
    Rect box;
    std::vector<Rect> radios;  // in option order
    Rect panel;                // the picture panel
    Rect note;                 // the line that says what the group's block holds
};

// Where everything goes. Groups are placed in the scrolled area's coordinates (from its top-left
// corner); the scrolled area and the buttons in the client area's.
struct WindowLayout {
    std::vector<GroupLayout> groups;
    Size content;           // everything the scrolled area holds
    Rect view;              // the part of the client area that shows it
    std::vector<Rect> buttons;  // in LayoutInput::buttons' order
    bool installInContent = false;  // the tool file placed the install button: in the scrolled area
    Size client;            // the client area the window asks for: within the work area
    bool scrolls() const { return content.width > view.width || content.height > view.height; }
};

// The largest size with the picture's proportions that fits `box` (the picture itself when it is
// smaller and `enlarge` is false); {0, 0} for an empty picture.
Size fitPicture(Size picture, Size box, bool enlarge);

WindowLayout layOut(const Tool& tool, const LayoutInput& input, const FontMetrics& font);

}  // namespace changer

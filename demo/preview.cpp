#include "preview.h"

#include <cctype>
#include <cmath>
#include <string_view>

namespace demo {

namespace {

using changer::Group;
using changer::Option;
using changer::Tool;

constexpr int kMargin = 6;
// The small print keeps only a pixel from the pictures' 2-pixel border: a long path takes two lines.
constexpr int kNameMargin = 3;
constexpr Rgb kLampOn{255, 226, 64}, kLampOff{96, 96, 96}, kPlate{250, 250, 250};

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && upper(std::string(text.substr(0, prefix.size()))) == upper(std::string(prefix));
}

// "Choose Tarmac Rim" is "TARMAC RIM": the window's prompt is not the part's name.
std::string partName(const Group& group) {
    std::string_view label = group.label;
    if (startsWithNoCase(label, "Choose ")) label.remove_prefix(7);
    return upper(std::string(label));
}

bool isOff(const Option& option) {
    const std::string label = upper(option.label);
    return label == "OFF" || label == "NOT USED";
}

// The drawing area: between the words at the top and the row kept clear below.
struct Area {
    int left, top, right, bottom;
    int cx() const { return (left + right) / 2; }
    int cy() const { return (top + bottom) / 2; }
};

void plate(Canvas& c, const Area& a, Rgb ink) {
    c.fill(a.cx() - 44, a.cy() - 14, 88, 28, ink);
    c.fill(a.cx() - 41, a.cy() - 11, 82, 22, kPlate);
    c.text(a.cx() - 29, a.cy() - 7, "XRT 01", 2, 2, Rgb{20, 20, 20});
}

void lamp(Canvas& c, int cx, int cy, int radius, bool on, Rgb ink) {
    c.ring(cx, cy, radius + 2, 0, ink);
    c.ring(cx, cy, radius, 0, on ? kLampOn : kLampOff);
    if (!on) return;
    for (int i = 0; i < 8; ++i) {
        const double angle = i * 3.14159265 / 4;
        const double from = radius + 5, to = radius * 1.8 + 5;
        c.line(cx + static_cast<int>(from * std::cos(angle)), cy + static_cast<int>(from * std::sin(angle)),
               cx + static_cast<int>(to * std::cos(angle)), cy + static_cast<int>(to * std::sin(angle)), 3, ink);
    }
}

void gauge(Canvas& c, int cx, int cy, int radius, double needle, Rgb ink) {
    c.ring(cx, cy, radius, radius - 3, ink);
    c.line(cx, cy, cx + static_cast<int>(radius * 0.8 * std::cos(needle)),
           cy - static_cast<int>(radius * 0.8 * std::sin(needle)), 3, ink);
}

void wheel(Canvas& c, int cx, int cy, int radius, int spokes, Rgb ink) {
    c.ring(cx, cy, radius, radius - 8, ink);            // tyre
    c.ring(cx, cy, radius - 11, radius - 13, ink);      // rim edge
    c.ring(cx, cy, 5, 0, ink);                          // hub
    for (int i = 0; i < spokes; ++i) {
        const double angle = i * 2 * 3.14159265 / spokes - 3.14159265 / 2;
        c.line(cx, cy, cx + static_cast<int>((radius - 12) * std::cos(angle)),
               cy + static_cast<int>((radius - 12) * std::sin(angle)), 2, ink);
    }
}

// A car's tail seen from the side, with its wing on two struts.
void wing(Canvas& c, const Area& a, Rgb ink) {
    c.fill(a.left + 16, a.bottom - 26, a.right - a.left - 32, 14, ink);  // body
    c.ring(a.left + 40, a.bottom - 10, 9, 0, ink);
    c.ring(a.right - 40, a.bottom - 10, 9, 0, ink);
    c.line(a.cx() - 24, a.bottom - 26, a.cx() - 24, a.top + 18, 4, ink);
    c.line(a.cx() + 24, a.bottom - 26, a.cx() + 24, a.top + 18, 4, ink);
    c.fill(a.left + 20, a.top + 8, a.right - a.left - 40, 10, ink);
}

void mudflap(Canvas& c, const Area& a, Rgb ink) {
    wheel(c, a.cx() - 16, a.cy(), 30, 5, ink);
    c.fill(a.cx() + 24, a.cy() - 6, 10, 40, ink);
}

void mirror(Canvas& c, const Area& a, bool modern, Rgb ink) {
    if (modern) {
        c.fill(a.cx() - 34, a.top + 6, 68, 24, ink);
        c.fill(a.cx() - 30, a.top + 10, 60, 16, kPlate);
        c.line(a.cx(), a.top + 30, a.cx() - 10, a.bottom - 6, 4, ink);
    } else {
        c.ring(a.cx(), a.top + 24, 20, 16, ink);
        c.line(a.cx() - 14, a.top + 38, a.cx() - 30, a.bottom - 6, 4, ink);
    }
}

void arrow(Canvas& c, const Area& a, bool up, Rgb ink) {
    const int tip = up ? a.top + 4 : a.bottom - 4, base = up ? a.top + 30 : a.bottom - 30;
    for (int y = std::min(tip, base); y <= std::max(tip, base); ++y) {
        const int half = std::abs(y - tip) * 24 / 26;
        c.fill(a.cx() - half, y, 2 * half + 1, 1, ink);
    }
    c.fill(a.cx() - 8, up ? base : a.top + 4, 16, std::abs(a.bottom - a.top) - 34, ink);
}

// A part that is left off is drawn crossed out.
void crossOut(Canvas& c, const Area& a, Rgb ink) {
    c.line(a.left + 12, a.top + 2, a.right - 12, a.bottom - 2, 5, ink);
    c.line(a.left + 12, a.bottom - 2, a.right - 12, a.top + 2, 5, ink);
}

void drawPart(Canvas& c, const Area& a, const Group& group, std::size_t optionIndex, Rgb ink) {
    const Option& option = group.options[optionIndex];
    const std::string_view key = group.key;
    const bool off = isOff(option);
    if (key == "front-carplate" || key == "back-carplate") {
        plate(c, a, ink);
    } else if (key == "lights") {
        lamp(c, a.cx(), a.cy(), 14, !off, ink);
    } else if (key == "extra-lights") {
        c.fill(a.left + 14, a.bottom - 14, a.right - a.left - 28, 8, ink);  // bumper
        lamp(c, a.cx() - 34, a.cy() - 6, 9, !off, ink);
        lamp(c, a.cx() + 34, a.cy() - 6, 9, !off, ink);
    } else if (key == "dashboard") {
        if (upper(option.label) == "ANALOG") {
            gauge(c, a.cx() - 32, a.cy(), 26, 2.2, ink);
            gauge(c, a.cx() + 32, a.cy(), 26, 0.8, ink);
        } else {
            for (int row = 0; row < 3; ++row) {
                c.fill(a.cx() - 36, a.top + 4 + row * 22, 72, 18, ink);
                c.fill(a.cx() - 33, a.top + 7 + row * 22, 66, 12, kPlate);
            }
        }
    } else if (key == "top-wing") {
        wing(c, a, ink);
    } else if (key == "mudflap") {
        mudflap(c, a, ink);
    } else if (key == "mirror") {
        mirror(c, a, optionIndex > 0, ink);
    } else if (key == "tarmac" || key == "gravel" || key == "snow") {
        constexpr int kSpokes[] = {5, 8, 12, 4};
        wheel(c, a.cx(), a.cy(), 34, kSpokes[optionIndex % 4], ink);
    } else {
        return;  // a group this demo has no drawing for keeps its words alone
    }
    if (off) crossOut(c, a, ink);
}

// Draws `text` centred from row `top` with dots up to `scale` pixels; the row below it, or -1
// when it does not fit.
int words(Canvas& c, const std::string& text, int top, int scale, char breakAfter, Rgb ink) {
    const auto block = fitText(text, c.width() - 2 * kMargin, scale, breakAfter);
    if (!block) return -1;
    drawText(c, *block, top, ink);
    return top + block->height;
}

}  // namespace

bool drawPreview(Canvas& canvas, const PreviewContext& context, const std::string& tablePath, Rgb ink) {
    // The file name, small, at the foot of the picture below the clear row.
    const auto name = fitText(tablePath, canvas.width() - 2 * kNameMargin, 1, '\\');
    const int nameTop = name ? canvas.height() - kNameMargin - name->height : -1;
    if (!name || nameTop <= context.clearY) return false;
    drawText(canvas, *name, nameTop, ink);

    // What the picture means: the first option that previews it, else the groups it stands in for.
    const Group* group = nullptr;
    std::size_t optionIndex = 0;
    std::vector<const Group*> waitingGroups;
    for (const Tool* tool : context.tools) {
        for (const Group& g : tool->groups) {
            for (std::size_t i = 0; i < g.options.size() && !group; ++i) {
                if (tablePath == g.options[i].preview) {
                    group = &g;
                    optionIndex = i;
                }
            }
            if (tablePath == g.placeholder) waitingGroups.push_back(&g);
        }
    }

    const int areaBottom = context.clearY - 4;
    if (group) {
        const int below = words(canvas, partName(*group), kMargin, 2, ' ', ink);
        if (below < 0) return false;
        const int afterOption = words(canvas, upper(group->options[optionIndex].label), below + 5, 3, ' ', ink);
        if (afterOption < 0 || afterOption + 8 >= areaBottom) return false;
        drawPart(canvas, {kMargin, afterOption + 6, canvas.width() - kMargin, areaBottom}, *group, optionIndex, ink);
        return true;
    }
    if (waitingGroups.empty()) return false;
    // One group's own placeholder names its part; a shared one only points to the boxes.
    const std::string prompt = waitingGroups.size() == 1 ? "CHOOSE " + partName(*waitingGroups[0]) : "CHOOSE";
    const int below = words(canvas, prompt, kMargin, 2, ' ', ink);
    if (below < 0 || below + 40 >= areaBottom) return false;
    const Group& first = *waitingGroups[0];
    const bool boxAbove = first.box.y < first.panel.y;
    arrow(canvas, {kMargin, below + 8, canvas.width() - kMargin, areaBottom}, boxAbove, ink);
    return true;
}

}  // namespace demo

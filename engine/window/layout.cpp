#include "layout.h"

#include <algorithm>

namespace changer {

namespace {

int mulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    return static_cast<int>((product + (product >= 0 ? denominator / 2 : -denominator / 2)) / denominator);
}

bool given(const Rect& r) { return r.x != 0 || r.y != 0 || r.width != 0 || r.height != 0; }
bool given(const Point& p) { return p.x != 0 || p.y != 0; }

Rect scaledRect(const FontMetrics& font, const Rect& r) {
    return {scaled(font, r.x), scaled(font, r.y), scaled(font, r.width), scaled(font, r.height)};
}

Rect moved(Rect r, int dx, int dy) { return {r.x + dx, r.y + dy, r.width, r.height}; }

int right(const Rect& r) { return r.x + r.width; }
int bottom(const Rect& r) { return r.y + r.height; }

// The spacing of a dialog in dialog units, as Windows' layout guidelines give it.
struct Spacing {
    int marginX, marginY;  // window edge to controls
    int gapX, gapY;        // between related controls
    int padX, padY;        // group box edge to its controls
    int lineGapY;          // between radio buttons
};

Spacing spacing(const FontMetrics& font) {
    return {dluX(font, 7), dluY(font, 7), dluX(font, 4), dluY(font, 4), dluX(font, 6), dluY(font, 6), dluY(font, 1)};
}

// The widest a radio button's text may be before it is broken into lines, so that a long label
// makes its group taller, not the window wider than the screen.
int radioTextLimit(const FontMetrics& font, const Spacing& s, Size panel, Size workArea) {
    const int room = workArea.width - 2 * s.marginX - 2 * s.padX - s.gapX - panel.width - dluX(font, kRadioMarkDlu);
    return std::max(dluX(font, 40), std::min(dluX(font, 150), room));
}

// The panel of a group: room for its largest picture at the DPI, within bounds, so that a tiny
// picture still leaves room to say why it cannot be shown and a huge one does not fill the screen.
Size panelSize(const FontMetrics& font, Size picture) {
    const Size most{scaled(font, 240), scaled(font, 240)};
    const Size least{scaled(font, 96), scaled(font, 72)};
    if (picture.width <= 0 || picture.height <= 0) return {scaled(font, 160), scaled(font, 120)};
    const Size fitted = fitPicture({scaled(font, picture.width), scaled(font, picture.height)}, most, false);
    return {std::max(fitted.width, least.width), std::max(fitted.height, least.height)};
}

struct Placed {
    GroupLayout group;
    bool fixedBox;    // the tool file gave its box: it stays out of the columns
    bool panelInBox;  // its panel goes with its box: the tool file placed no panel
    int captionWidth; // the box's caption with the margins at its sides
    int top;          // from the box's top to its first radio button
    Size note;        // the widest text the note may show
};

bool overlap(const Rect& a, const Rect& b) {
    return a.x < right(b) && b.x < right(a) && a.y < bottom(b) && b.y < bottom(a);
}

// Cuts `r` short, `gap` before `next` where `next` begins inside it: below it where it starts
// lower, else to its right. What starts where `r` does stays, a clash no cut can mend.
void cutShort(Rect& r, const Rect& next, int gap) {
    if (!overlap(r, next)) return;
    if (next.y > r.y) r.height = std::max(0, std::min(r.height, next.y - gap - r.y));
    else if (next.x > r.x) r.width = std::max(0, std::min(r.width, next.x - gap - r.x));
}

// A group in the box the tool file gives: its radio buttons where given (each ending where the
// next begins, as a tool file may space them closer than they are tall, and moved down where
// that leaves less than a line of text), the others in a column below them, the note under the
// lowest, and the panel where given, else beside them. The box may be too small for all that;
// growBoxes grows it.
void placeInGivenBox(Placed& placed, const Group& group, const FontMetrics& font, const Spacing& s) {
    GroupLayout& g = placed.group;
    const Rect box = scaledRect(font, group.box);
    std::vector<std::size_t> givenRadios;
    for (std::size_t o = 0; o < group.options.size(); ++o)
        if (given(group.options[o].radio)) givenRadios.push_back(o);
    std::vector<int> least;  // a radio button's height for its text
    for (const Rect& r : g.radios) least.push_back(r.height);
    for (std::size_t o : givenRadios) g.radios[o] = scaledRect(font, group.options[o].radio);
    // Rows closer than a line of text move apart, each below the one above it in its column.
    for (bool moved = true; moved;) {
        moved = false;
        for (std::size_t a : givenRadios) {
            for (std::size_t b : givenRadios) {
                const Rect& upper = g.radios[a];
                Rect& lower = g.radios[b];
                const bool below = lower.y > upper.y || (lower.y == upper.y && b > a);
                if (a == b || !below || upper.x >= right(lower) || lower.x >= right(upper)) continue;
                if (lower.y >= upper.y + least[a]) continue;
                lower.y = upper.y + least[a];
                moved = true;
            }
        }
    }
    for (std::size_t o : givenRadios)
        for (std::size_t next : givenRadios)
            if (next != o) cutShort(g.radios[o], g.radios[next], 0);

    int left = box.x + s.padX, lowest = box.y + placed.top - s.lineGapY;
    for (std::size_t i = 0; i < givenRadios.size(); ++i) {
        const Rect& r = g.radios[givenRadios[i]];
        left = i == 0 ? r.x : std::min(left, r.x);
        lowest = std::max(lowest, bottom(r));
    }
    for (std::size_t o = 0; o < group.options.size(); ++o) {
        if (given(group.options[o].radio)) continue;
        g.radios[o] = {left, lowest + s.lineGapY, g.radios[o].width, g.radios[o].height};
        lowest = bottom(g.radios[o]);
    }
    g.note = {left, lowest + s.gapY, placed.note.width, placed.note.height};

    int contentRight = right(g.note);
    for (const Rect& r : g.radios) contentRight = std::max(contentRight, right(r));
    if (placed.panelInBox) {
        g.panel.x = std::max(right(box) - s.padX - g.panel.width, contentRight + s.gapX);
        g.panel.y = box.y + placed.top;
    } else {
        g.panel = {scaled(font, group.panel.x), scaled(font, group.panel.y), g.panel.width, g.panel.height};
    }
    g.box = box;
}

// Where a given box must reach to hold its caption and what it holds, with the margins of a box
// the window lays out: its right edge and its bottom.
Point reach(const Placed& placed, const Spacing& s) {
    const GroupLayout& g = placed.group;
    Point most{g.box.x + placed.captionWidth, 0};
    std::vector<Rect> held = g.radios;
    held.push_back(g.note);
    if (placed.panelInBox) held.push_back(g.panel);
    for (const Rect& r : held) most = {std::max(most.x, right(r) + s.padX), std::max(most.y, bottom(r) + s.padY)};
    return most;
}

// Room of `amount` pixels made at `at`, across the whole window as rows (or columns) are
// inserted in a grid: what starts there or beyond moves on, a given box with its contents as one,
// and every box that ends there grows over the room. Apart stays apart; the room is free but for
// what spans `at`.
void insertRoom(std::vector<Placed>& placed, Rect* install, bool rows, int at, int amount) {
    const auto start = [rows](const Rect& r) { return rows ? r.y : r.x; };
    const auto move = [rows, amount](Rect& r) { r = rows ? moved(r, 0, amount) : moved(r, amount, 0); };
    for (Placed& p : placed) {
        if (!p.fixedBox) continue;
        GroupLayout& g = p.group;
        if (start(g.box) >= at) {
            move(g.box);
            for (Rect& r : g.radios) move(r);
            move(g.note);
            if (p.panelInBox) move(g.panel);
        } else if ((rows ? bottom(g.box) : right(g.box)) == at) {
            (rows ? g.box.height : g.box.width) += amount;
        }
        if (!p.panelInBox && start(g.panel) >= at) move(g.panel);
    }
    if (install && start(*install) >= at) move(*install);
}

// Every given box grown until it holds what it holds, first downwards, then to the right; the
// box that ends first is grown first, so that room made for one never leaves another short.
void growBoxes(std::vector<Placed>& placed, Rect* install, const Spacing& s) {
    for (const bool rows : {true, false}) {
        for (;;) {
            Placed* shortest = nullptr;
            int edge = 0, want = 0;
            for (Placed& p : placed) {
                if (!p.fixedBox) continue;
                const int end = rows ? bottom(p.group.box) : right(p.group.box);
                const Point most = reach(p, s);
                const int needed = rows ? most.y : most.x;
                if (needed > end && (!shortest || end < edge)) shortest = &p, edge = end, want = needed;
            }
            if (!shortest) break;
            insertRoom(placed, install, rows, edge, want - edge);
        }
    }
}

// Given panels ending where another control begins: a picture is shown whole in any panel,
// smaller in a smaller one, but a control under a panel would be lost.
void cutPanels(std::vector<Placed>& placed, const Rect* install, const Spacing& s) {
    std::vector<Rect> controls;
    for (const Placed& p : placed) {
        if (!p.fixedBox) continue;
        controls.push_back(p.group.box);
        controls.insert(controls.end(), p.group.radios.begin(), p.group.radios.end());
        controls.push_back(p.group.note);
    }
    if (install) controls.push_back(*install);
    for (Placed& p : placed) {
        if (!p.fixedBox || p.panelInBox) continue;
        for (const Rect& c : controls) cutShort(p.group.panel, c, s.gapY);
        for (const Placed& other : placed)
            if (&other != &p && other.fixedBox) cutShort(p.group.panel, other.group.panel, s.gapY);
    }
}

// A group laid out at the origin; radios, panel and note inside its box. A group whose box the
// tool file gives is placed in it instead.
Placed layOutGroup(const Group& group, const LayoutInput& input, std::size_t index, const FontMetrics& font,
                   const Spacing& s) {
    const Size panel = panelSize(font, index < input.pictures.size() ? input.pictures[index] : Size{0, 0});
    const int mark = dluX(font, kRadioMarkDlu);
    const int textLimit = radioTextLimit(font, s, panel, input.workArea);
    const Size label = font.measure(group.label, 0);
    const int top = std::max(dluY(font, 11), label.height + dluY(font, 3));

    Placed placed{{}, given(group.box), !given(group.panel), label.width + 2 * s.padX, top, {}};
    GroupLayout& g = placed.group;
    int y = top, column = 0;
    for (const Option& option : group.options) {
        const Size text = font.measure(option.label, textLimit);
        const int height = std::max(dluY(font, 10), text.height + dluY(font, 2));
        g.radios.push_back({s.padX, y, mark + text.width + dluX(font, 2), height});
        column = std::max(column, g.radios.back().width);
        y += height + s.lineGapY;
    }
    Size note{0, font.height};
    for (const std::string& text : input.notes) {
        const Size n = font.measure(text, 0);
        note = {std::max(note.width, n.width), std::max(note.height, n.height)};
    }
    placed.note = note;
    column = std::max(column, note.width);
    // Every radio button as wide as the widest: one edge to click along.
    for (Rect& radio : g.radios) radio.width = column;
    g.note = {s.padX, y + s.gapY - s.lineGapY, column, note.height};

    const int inner = std::max(bottom(g.note) - top, panel.height);
    const int width = std::max(2 * s.padX + column + s.gapX + panel.width, placed.captionWidth);
    g.box = {0, 0, width, top + inner + s.padY};
    g.panel = {width - s.padX - panel.width, top, panel.width, panel.height};

    // Radio buttons and panels are placed by the tool file only in a box it places.
    if (placed.fixedBox) placeInGivenBox(placed, group, font, s);
    return placed;
}

// The smallest rectangle from the origin that holds every part of a group.
Rect extent(const GroupLayout& g) {
    Rect all{0, 0, 0, 0};
    auto add = [&](const Rect& r) {
        all.width = std::max(all.width, right(r));
        all.height = std::max(all.height, bottom(r));
    };
    for (const Rect& r : g.radios) add(r);
    for (const Rect& r : {g.box, g.panel, g.note}) add(r);
    return all;
}

void moveGroup(GroupLayout& g, int dx, int dy) {
    g.box = moved(g.box, dx, dy);
    for (Rect& radio : g.radios) radio = moved(radio, dx, dy);
    g.panel = moved(g.panel, dx, dy);
    g.note = moved(g.note, dx, dy);
}

// The groups that flow, in `columns` columns, row by row: each column as wide as its widest box,
// each row as tall as its tallest.
Size gridSize(const std::vector<GroupLayout*>& flowing, std::size_t columns, const Spacing& s,
              std::vector<int>* widths = nullptr, std::vector<int>* heights = nullptr) {
    std::vector<int> w(columns, 0), h((flowing.size() + columns - 1) / columns, 0);
    for (std::size_t i = 0; i < flowing.size(); ++i) {
        w[i % columns] = std::max(w[i % columns], flowing[i]->box.width);
        h[i / columns] = std::max(h[i / columns], flowing[i]->box.height);
    }
    Size size{2 * s.marginX, 2 * s.marginY};
    for (int x : w) size.width += x;
    for (int y : h) size.height += y;
    size.width += static_cast<int>(w.size() - 1) * s.gapX;
    size.height += h.empty() ? 0 : static_cast<int>(h.size() - 1) * s.gapY;
    if (widths) *widths = w;
    if (heights) *heights = h;
    return size;
}

// As few columns as keep the groups within the height the work area leaves them, and no more
// than fit its width (one at least: a window too narrow for one scrolls).
std::size_t columnCount(const std::vector<GroupLayout*>& flowing, const Spacing& s, Size room) {
    std::size_t best = 1;
    for (std::size_t n = 1; n <= flowing.size(); ++n) {
        const Size size = gridSize(flowing, n, s);
        if (n > 1 && size.width > room.width) break;
        best = n;
        if (size.height <= room.height) break;
    }
    return best;
}

// The buttons' row under the groups, right-aligned, each at least as wide as Windows asks.
std::vector<Rect> layOutButtons(const LayoutInput& input, const FontMetrics& font,
                                const Spacing& s, int& rowHeight, int& rowWidth) {
    const int count = static_cast<int>(input.buttons.size());
    const int pad = dluX(font, 10);
    const int limit = std::max(dluX(font, 40), (input.workArea.width - 2 * s.marginX - (count - 1) * s.gapX) /
                                                   std::max(count, 1) - pad);
    std::vector<Rect> buttons;
    rowHeight = 0;
    rowWidth = 0;
    for (const std::string& label : input.buttons) {
        const Size text = font.measure(label, limit);
        buttons.push_back({rowWidth, 0, std::max(dluX(font, 50), text.width + pad),
                           std::max(dluY(font, 14), text.height + dluY(font, 4))});
        rowWidth += buttons.back().width + s.gapX;
        rowHeight = std::max(rowHeight, buttons.back().height);
    }
    rowWidth = rowWidth > 0 ? rowWidth - s.gapX : 0;
    for (Rect& b : buttons) b.height = rowHeight;
    return buttons;
}

}  // namespace

int dluX(const FontMetrics& font, int units) { return mulDiv(units, font.averageWidth, 4); }
int dluY(const FontMetrics& font, int units) { return mulDiv(units, font.height, 8); }
int scaled(const FontMetrics& font, int pixels) { return mulDiv(pixels, font.dpi, 96); }

Size fitPicture(Size picture, Size box, bool enlarge) {
    if (picture.width <= 0 || picture.height <= 0 || box.width <= 0 || box.height <= 0) return {0, 0};
    if (!enlarge && picture.width <= box.width && picture.height <= box.height) return picture;
    // The side that meets the box first decides the scale.
    const long long byWidth = static_cast<long long>(box.width) * picture.height;
    const long long byHeight = static_cast<long long>(box.height) * picture.width;
    if (byWidth <= byHeight)
        return {box.width, std::max(1, static_cast<int>(byWidth / picture.width))};
    return {std::max(1, static_cast<int>(byHeight / picture.height)), box.height};
}

WindowLayout layOut(const Tool& tool, const LayoutInput& input, const FontMetrics& font) {
    const Spacing s = spacing(font);
    WindowLayout layout;

    // An install button the tool file places goes with its groups, in the scrolled area.
    std::vector<std::string> barLabels = input.buttons;
    layout.installInContent = !barLabels.empty() && given(tool.window.button);
    if (layout.installInContent) barLabels.erase(barLabels.begin());
    LayoutInput bar = input;
    bar.buttons = std::move(barLabels);
    int rowHeight = 0, rowWidth = 0;
    std::vector<Rect> buttons = layOutButtons(bar, font, s, rowHeight, rowWidth);
    const int barHeight = buttons.empty() ? 0 : rowHeight + s.marginY;

    std::vector<Placed> placed;
    for (std::size_t g = 0; g < tool.groups.size(); ++g) placed.push_back(layOutGroup(tool.groups[g], input, g, font, s));
    std::vector<GroupLayout*> flowing;
    for (Placed& p : placed)
        if (!p.fixedBox) flowing.push_back(&p.group);
    Rect install = scaledRect(font, tool.window.button);
    Rect* placedInstall = layout.installInContent ? &install : nullptr;
    growBoxes(placed, placedInstall, s);
    cutPanels(placed, placedInstall, s);

    // The groups the tool file places keep their places; the others flow below them.
    int top = placedInstall ? bottom(install) : 0;
    for (const Placed& p : placed)
        if (p.fixedBox) top = std::max(top, bottom(extent(p.group)));
    const Size room{input.workArea.width, input.workArea.height - barHeight};
    if (!flowing.empty()) {
        const std::size_t columns = columnCount(flowing, s, {room.width, room.height - top});
        std::vector<int> widths, heights;
        gridSize(flowing, columns, s, &widths, &heights);
        int y = top + s.marginY;
        for (std::size_t row = 0; row < heights.size(); ++row) {
            int x = s.marginX;
            for (std::size_t column = 0; column < columns; ++column) {
                const std::size_t i = row * columns + column;
                if (i >= flowing.size()) break;
                GroupLayout& g = *flowing[i];
                // The box fills its cell; the panel keeps to the box's right edge.
                const int grow = widths[column] - g.box.width;
                g.panel.x += grow;
                g.box.width = widths[column];
                g.box.height = heights[row];
                moveGroup(g, x, y);
                x += widths[column] + s.gapX;
            }
            y += heights[row] + s.gapY;
        }
    }

    Size content{0, 0};
    for (Placed& p : placed) {
        const Rect r = extent(p.group);
        content = {std::max(content.width, right(r)), std::max(content.height, bottom(r))};
        layout.groups.push_back(std::move(p.group));
    }
    if (placedInstall) {
        content = {std::max(content.width, right(install)), std::max(content.height, bottom(install))};
        buttons.insert(buttons.begin(), install);
    }
    content.width += s.marginX;
    content.height += s.marginY;
    layout.content = content;

    int clientWidth = std::max(std::min(content.width, room.width), rowWidth + 2 * s.marginX);
    int viewHeight = std::max(0, std::min(content.height, room.height));
    // A frame the tool file gives is as large as the window gets at least: it grows to hold what
    // the window adds to the tool's own controls (the notes, the buttons under the groups).
    const Rect& frame = tool.window.frame;
    if (frame.width > 0 && frame.height > 0) {
        const Size inFrame{scaled(font, frame.width) - input.nonClient.width,
                           scaled(font, frame.height) - input.nonClient.height};
        clientWidth = std::max(clientWidth, std::min(inFrame.width, input.workArea.width));
        viewHeight = std::max(viewHeight, std::min(inFrame.height, input.workArea.height) - barHeight);
    }
    layout.view = {0, 0, clientWidth, viewHeight};
    layout.client = {clientWidth, viewHeight + barHeight};

    // Right-aligned under the view.
    int x = clientWidth - s.marginX - rowWidth;
    for (std::size_t b = layout.installInContent ? 1 : 0; b < buttons.size(); ++b) {
        buttons[b] = {x, viewHeight, buttons[b].width, buttons[b].height};
        x += buttons[b].width + s.gapX;
    }
    layout.buttons = buttons;
    return layout;
}

}  // namespace changer

// The window's own layout for tools of every shape, at the usual DPIs: nothing overlaps, nothing
// lies outside the window, every text fits its control, and what a tool file places stays put.
#include "layout.h"
#include "run_in.h"
#include "test_tools.h"
#include "toolfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace changer::layout_test {
namespace {

// A font that measures as a proportional one does: CJK twice as wide as Latin, other letters a
// little wider, lines broken at spaces, a word wider than the limit left whole.
int codePointWidth(unsigned codePoint, int average) {
    // Integer sizes keep the results exact: with an average of 7, an ASCII letter is 7 wide, a CJK
    // character 14, and a Cyrillic one 7 + 7 / 4 = 8.
    if (codePoint < 0x80) return average;
    if (codePoint >= 0x2E80) return 2 * average;
    return average + average / 4;
}

// Decodes the UTF-8 by hand: the lead byte gives the length of the character, the bytes after it
// add six bits apiece, and the code point picks the width. Counting bytes instead would make
// Cyrillic text about twice too wide. A character cut off by the end of the text stops the inner
// loop, and the step by its full length then ends the outer one.
int textWidth(std::string_view text, int average) {
    int width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. U+0412 is D0 92: 0xD0 & 0x1F is 0x10, and 0x10 << 6 | 0x12 gives 0x412.
        unsigned codePoint = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            codePoint = codePoint << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        width += codePointWidth(codePoint, average);
        i += length;
    }
    return width;
}

// Adding 48 before dividing by 96 rounds to the nearest pixel. The average width and line height
// are 7 and 15 at 96 DPI, 11 and 23 at 144, 14 and 30 at 192, so text does not grow exactly with
// the DPI.
FontMetrics fakeFont(int dpi) {
    FontMetrics font{dpi, (7 * dpi + 48) / 96, (15 * dpi + 48) / 96, nullptr};
    // Plain copies for the lambda to hold by value: it is called after this function has returned,
    // when a reference to its locals would dangle.
    const int average = font.averageWidth, line = font.height;
    font.measure = [average, line](std::string_view text, int wrapWidth) -> Size {
        // A wrap width of zero or less asks for one unbroken line, which is how captions and notes
        // are measured below.
        if (wrapWidth <= 0) return {textWidth(text, average), line};
        int widest = 0, current = 0, lines = 1;
        const int space = textWidth(" ", average);
        std::size_t start = 0;
        // The end is included so that an empty text still counts as one line of width 0. After the
        // last word start is size + 1, which ends the loop.
        while (start <= text.size()) {
            std::size_t end = text.find(' ', start);
            if (end == std::string_view::npos) end = text.size();
            const int word = textWidth(text.substr(start, end - start), average);
            // The first word of a line is never wrapped, so a word wider than the limit makes the
            // result wider than asked; a caller has to compare the width too, not just the height.
            // With letters 7 wide and a limit of 70, "aaaa bbbbb c" keeps 28 + 7 + 35 = 70 on the
            // first line and moves "c" to a second, giving 70 by 30 at 96 DPI.
            if (current > 0 && current + space + word > wrapWidth) {
                widest = std::max(widest, current);
                current = word;
                ++lines;
            } else {
                current += (current > 0 ? space : 0) + word;
            }
            start = end + 1;
        }
        // The last line was never compared with the widest inside the loop, so it is compared
        // here.
        return {std::max(widest, current), lines * line};
    };
    return font;
}

// ---- Generated tools -------------------------------------------------------------------------

enum class Labels { Short, LongWords, OneLongWord, Cyrillic, Chinese };

// The number keeps the labels of one list apart, except that the cut of LongWords may fall inside
// a copy: for n = 0 a copy is 28 characters, eleven make 308, and the cut to 300 ends in "descri".
// That text is plain ASCII, so the cut cannot split a character.
std::string label(Labels kind, std::size_t n) {
    const std::string number = std::to_string(n);
    switch (kind) {
    case Labels::Short: return "Opt " + number;
    case Labels::LongWords: {
        std::string text;
        while (text.size() < 300) text += "a rather long description " + number + " ";
        return text.substr(0, 300);
    }
    case Labels::OneLongWord: return std::string(90, 'W') + number;
    case Labels::Cyrillic: return "Вариант зеркала заднего вида " + number;
    case Labels::Chinese: return "后视镜选项第" + number + "号款式";
    }
    return number;
}

// A tool that owns its texts, with no geometry: all of it is the layout's.
struct GeneratedTool {
    // The tool keeps bare pointers into these strings. A deque leaves its elements in place when
    // it grows at the end; a vector would move them, and with them the characters of short strings
    // stored inside the string objects.
    std::deque<std::string> texts;
    std::deque<std::vector<Option>> options;
    // The tool's span points into this vector, so it is taken once the last group is in. For the
    // same reason a GeneratedTool must not be copied: the copy's tool would still point into the
    // first one.
    std::vector<Group> groups;
    Tool tool{nullptr, {}, Span<Group>(nullptr, 0), {nullptr, nullptr, Span<BlockSpec>(nullptr, 0)}, nullptr};

    // The pointer is good for as long as this GeneratedTool lives.
    const char* text(std::string s) { return texts.emplace_back(std::move(s)).c_str(); }

    GeneratedTool(std::size_t groupCount, std::size_t optionCount, Labels kind) {
        // Runs on across the groups, so no two options share a number: 8 groups of 3 options take
        // 2 to 25.
        int control = 2;
        for (std::size_t g = 0; g < groupCount; ++g) {
            std::vector<Option>& list = options.emplace_back();
            for (std::size_t o = 0; o < optionCount; ++o)
                list.push_back({text(label(kind, o)), control++, {}, "p.bmp", "s.txt"});
            // The span is taken after the list is filled, since push_back may move the options to
            // a new buffer.
            groups.push_back({text("g" + std::to_string(g)), text(label(kind, g)), {}, {}, "c.bmp",
                              Span<Option>(list.data(), list.size())});
        }
        tool.name = "generated";
        tool.window = {"Generated", "Generated", {}, "Install", {}, "Choose", "Done"};
        tool.groups = Span<Group>(groups.data(), groups.size());
    }
};

struct Shape {
    const char* name;
    std::size_t groups, options;
    Labels labels;
    Size picture;    // every group's largest picture
    Size workArea;   // at 96 DPI
    bool scrolls;    // more than fits
};

// The scrolls column is checked both ways, and the same value has to hold at 96, 144 and 192 DPI.
// As font sizes are rounded at each DPI, a new shape should lie well to one side of the limit.
const Shape kShapes[] = {
    {"OneGroupOneOption", 1, 1, Labels::Short, {160, 300}, {1280, 984}, false},
    {"PartsLike", 8, 3, Labels::Short, {160, 300}, {1280, 984}, false},
    {"MostGroupsMostOptionsScroll", 32, 31, Labels::Short, {160, 300}, {1280, 984}, true},
    {"LongLabelsWrapAndScroll", 4, 5, Labels::LongWords, {320, 240}, {1280, 984}, true},
    {"UnbreakableLabelsStayWhole", 3, 4, Labels::OneLongWord, {64, 48}, {1024, 738}, false},
    {"CyrillicLabels", 12, 6, Labels::Cyrillic, {640, 480}, {1280, 984}, true},
    {"ChineseLabels", 16, 10, Labels::Chinese, {1, 1}, {1280, 984}, true},
    {"UnreadablePictures", 6, 2, Labels::Short, {0, 0}, {1280, 984}, false},
    {"TallPicturesSmallScreen", 10, 8, Labels::Short, {100, 2000}, {800, 560}, true},
    {"WidePicturesManyGroups", 20, 3, Labels::Short, {3000, 200}, {1280, 984}, false},
};

// GoogleTest finds this by argument lookup and prints the name of the shape instead of its raw
// bytes.
void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }

const int kDpis[] = {96, 144, 192};

const std::vector<std::string> kNotes = {"changed by hand", "no option", "\u0438\u0437\u043c\u0435\u043d\u0435\u043d\u043e"};
// The order matters: GivenGeometry takes index 0 for the install button, which may stand among the
// groups, and the rest for buttons below them.
const std::vector<std::string> kButtons = {"Install", "Undo the last install", "Back to as shipped"};

// The comparisons are strict, so rectangles that merely touch do not overlap: one ending at x = 10
// and one starting there are apart. A rectangle of no size still overlaps one that it lies
// strictly within.
bool overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
// Edges may coincide: a rectangle is inside itself.
bool inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}
bool fits(Size text, int width, int height) { return text.width <= width && text.height <= height; }
std::string show(const Rect& r) {
    return "[" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height) + "]";
}

class GeneratedLayout : public testing::TestWithParam<std::tuple<Shape, int>> {};

// Two coordinate systems are in play. Boxes, radio buttons, panels and notes are placed in the
// content, which may be larger than the window and scroll; the view and the buttons are placed in
// the client area. Compare a rectangle only with others of its own system.
TEST_P(GeneratedLayout, NothingOverlapsEverythingInsideEveryTextFits) {
    const auto& [shape, dpi] = GetParam();
    const FontMetrics font = fakeFont(dpi);
    GeneratedTool generated(shape.groups, shape.options, shape.labels);
    const Tool& tool = generated.tool;
    LayoutInput input{std::vector<Size>(shape.groups, shape.picture), kNotes, kButtons,
                      {scaled(font, shape.workArea.width), scaled(font, shape.workArea.height)}};
    const WindowLayout layout = layOut(tool, input, font);

    // An assertion that ends the test, because the loops below use the layout's indexes on the
    // tool's groups and on kButtons.
    ASSERT_EQ(layout.groups.size(), tool.groups.size());
    ASSERT_EQ(layout.buttons.size(), kButtons.size());
    EXPECT_LE(layout.client.width, input.workArea.width);
    EXPECT_LE(layout.client.height, input.workArea.height);
    EXPECT_EQ(layout.scrolls(), shape.scrolls) << "content " << layout.content.width << "x" << layout.content.height
                                               << " view " << show(layout.view);
    EXPECT_TRUE(inside(layout.view, {0, 0, layout.client.width, layout.client.height}));

    const Rect content{0, 0, layout.content.width, layout.content.height};
    const int labelInset = dluX(font, 8), mark = dluX(font, kRadioMarkDlu);
    for (std::size_t g = 0; g < layout.groups.size(); ++g) {
        const GroupLayout& group = layout.groups[g];
        SCOPED_TRACE("group " + std::to_string(g) + " box " + show(group.box));
        EXPECT_TRUE(inside(group.box, content));
        for (std::size_t other = g + 1; other < layout.groups.size(); ++other)
            EXPECT_FALSE(overlap(group.box, layout.groups[other].box)) << show(layout.groups[other].box);
        const Size caption = font.measure(tool.groups[g].label, 0);
        // A caption is never wrapped. The 300 characters of a LongWords label take 2100 pixels at
        // 96 DPI, more than the work area's 1280, so such a box can pass only by being wider than
        // the window. That is why boxes are held against the content and not the view.
        EXPECT_LE(caption.width + labelInset, group.box.width);

        // Below the caption, inside the frame, and apart from one another.
        const Rect inner{group.box.x + 1, group.box.y + caption.height, group.box.width - 2,
                         group.box.height - caption.height - 1};
        // One list of everything in the box, so that the pairs below also set radio buttons
        // against the panel and the note.
        std::vector<Rect> parts = group.radios;
        parts.push_back(group.panel);
        parts.push_back(group.note);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_TRUE(inside(parts[i], inner)) << show(parts[i]);
            for (std::size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(overlap(parts[i], parts[j])) << show(parts[i]) << " " << show(parts[j]);
        }
        ASSERT_EQ(group.radios.size(), tool.groups[g].options.size());
        for (std::size_t o = 0; o < group.radios.size(); ++o) {
            const Rect& r = group.radios[o];
            // The label gets what the round mark leaves of the width. It is measured wrapped to
            // that room, and its width is checked as well, since a single long word comes back
            // wider than the room.
            const int room = r.width - mark;
            EXPECT_TRUE(fits(font.measure(tool.groups[g].options[o].label, room), room, r.height)) << show(r);
        }
        for (const std::string& note : kNotes)
            EXPECT_TRUE(fits(font.measure(note, 0), group.note.width, group.note.height)) << note;
        // Room for the picture at the DPI, or for a word on why there is none.
        EXPECT_GE(group.panel.width, std::min(scaled(font, 96), scaled(font, shape.picture.width)));
        // A picture larger than 96 by 72 may be shown smaller, but its panel may not go below that
        // size: for 3000 by 200 at 96 DPI the least panel is 96 by 72, for 64 by 48 it is 64 by
        // 48.
        EXPECT_GE(group.panel.height, std::min(scaled(font, 72), scaled(font, shape.picture.height)));
    }
    for (std::size_t b = 0; b < layout.buttons.size(); ++b) {
        const Rect& r = layout.buttons[b];
        EXPECT_TRUE(inside(r, {0, 0, layout.client.width, layout.client.height})) << show(r);
        // The buttons stay outside the scrolled area, so they remain in reach however long the
        // content is.
        EXPECT_FALSE(overlap(r, layout.view)) << show(r);
        const int room = r.width - dluX(font, 8);
        EXPECT_TRUE(fits(font.measure(kButtons[b], room), room, r.height)) << kButtons[b];
        for (std::size_t other = b + 1; other < layout.buttons.size(); ++other)
            EXPECT_FALSE(overlap(r, layout.buttons[other]));
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, GeneratedLayout, testing::Combine(testing::ValuesIn(kShapes), testing::ValuesIn(kDpis)),
                         [](const testing::TestParamInfo<GeneratedLayout::ParamType>& info) {
                             // Gives names such as PartsLikeAt144Dpi. GoogleTest wants them unique
                             // and made of letters and digits, which binds the names in the table
                             // too.
                             return std::string(std::get<0>(info.param).name) + "At" +
                                    std::to_string(std::get<1>(info.param)) + "Dpi";
                         });

// ---- Geometry a tool file gives -------------------------------------------------------------

// A tool file that places its controls: `changer describe` of each built-in tool, as the code that
// writes it makes it, and tight.toml. Every group's pictures are `picture` large.
struct GivenTool {
    const char* name;
    std::vector<std::string> describe;  // changer's arguments; none for tight.toml
    Size picture;
};

const GivenTool kGivenTools[] = {
    // The panels as large as the built-in window's (160 by 300): they run into the install
    // button and the lower row of boxes.
    {"PartsNotesGoUnderTwoAndThreeRadioRows", {"describe", "parts"}, {kPanelWidth, kPanelHeight}},
    {"RimsFrameGrowsOverTheInstallButton", {"describe", "rims"}, {kPanelWidth, kPanelHeight}},
    // Pictures that cannot be read: the panel's own size.
    {"TightBoxesFrameAndPanelsMakeRoom", {}, {0, 0}},
};

void PrintTo(const GivenTool& tool, std::ostream* out) { *out << tool.name; }

// Takes the text from tight.toml or from the output of the describe command, and reads it back as
// a tool file. A function that returns a value cannot use ASSERT macros, so a failure is recorded
// here and a null tool returned, at which the caller stops.
std::shared_ptr<const Tool> readGiven(const GivenTool& given) {
    std::string text = testing_support::tightToolText();
    if (!given.describe.empty()) {
        const testing_support::RunResult run = testing_support::runIn(given.describe);
        EXPECT_EQ(run.status, 0) << run.err;
        text = run.out;
    }
    ToolFileError error;
    std::shared_ptr<const Tool> tool = readToolText(text, "given.toml", error);
    EXPECT_TRUE(tool) << error.text();
    return tool;
}

struct Control {
    std::string name;
    Rect rect;
    int group;   // -1: a button
    bool box;    // the group's box
};

class GivenGeometry : public testing::TestWithParam<std::tuple<GivenTool, int>> {};

// No control under another (but a group's own inside its box), every radio button and note in its
// box below the caption, and all of it in the frame, which is as large as the tool file says at
// least: nothing to scroll to.
TEST_P(GivenGeometry, HidesNoControlAndNeedsNoScrollBar) {
    const auto& [given, dpi] = GetParam();
    const FontMetrics font = fakeFont(dpi);
    // Held to the end of the test, since the tool below is a reference into it.
    const std::shared_ptr<const Tool> read = readGiven(given);
    ASSERT_TRUE(read);
    const Tool& tool = *read;
    // The work area limits the client area, while the frame in a tool file is the outer size,
    // borders and title included. With 16 by 39 around the client area at 96 DPI, a frame 800 wide
    // asks for a client area of at least 784.
    const Size workArea{scaled(font, 1280), scaled(font, 984)}, nonClient{scaled(font, 16), scaled(font, 39)};
    LayoutInput input{std::vector<Size>(tool.groups.size(), given.picture), kNotes, kButtons, workArea, nonClient};
    const WindowLayout layout = layOut(tool, input, font);

    ASSERT_EQ(layout.groups.size(), tool.groups.size());
    ASSERT_EQ(layout.buttons.size(), kButtons.size());
    EXPECT_TRUE(layout.installInContent);
    // More than a matter of looks: without scrolling, content and client coordinates are the same,
    // and the checks below mix the two.
    EXPECT_FALSE(layout.scrolls()) << "content " << layout.content.width << "x" << layout.content.height << " view "
                                   << show(layout.view);
    EXPECT_LE(layout.client.width, workArea.width);
    EXPECT_LE(layout.client.height, workArea.height);
    EXPECT_GE(layout.client.width + nonClient.width, scaled(font, tool.window.frame.width));
    EXPECT_GE(layout.client.height + nonClient.height, scaled(font, tool.window.frame.height));

    // Unscrolled, the area's coordinates are the client area's.
    const Rect client{0, 0, layout.client.width, layout.client.height};
    // One flat list for the whole window, so that controls of different groups, and the install
    // button among them, are compared with one another.
    std::vector<Control> controls;
    for (std::size_t g = 0; g < layout.groups.size(); ++g) {
        const GroupLayout& group = layout.groups[g];
        const int index = static_cast<int>(g);
        const std::string name = tool.groups[g].label;
        // The box goes in before its own controls. The pair loop below looks for a box only in the
        // earlier of the two, so in the other order each control inside its box would be reported
        // as an overlap.
        controls.push_back({name + " box", group.box, index, true});
        for (std::size_t o = 0; o < group.radios.size(); ++o)
            controls.push_back({name + " / " + tool.groups[g].options[o].label, group.radios[o], index, false});
        controls.push_back({name + " note", group.note, index, false});
        // Unlike the radio buttons and the note, the panel is not held to the inside of the box,
        // as a tool file may place it beside the box.
        controls.push_back({name + " panel", group.panel, index, false});

        const Size caption = font.measure(tool.groups[g].label, 0);
        EXPECT_LE(caption.width + dluX(font, 8), group.box.width) << name;
        // The inside of the frame: one pixel off the left, right and bottom, and the caption's
        // height off the top. A box at 10,20 of 100 by 80 with a caption 15 high leaves 11,35 of
        // 98 by 64.
        const Rect inner{group.box.x + 1, group.box.y + caption.height, group.box.width - 2,
                         group.box.height - caption.height - 1};
        ASSERT_EQ(group.radios.size(), tool.groups[g].options.size());
        for (const Rect& radio : group.radios) {
            EXPECT_TRUE(inside(radio, inner)) << name << ": " << show(radio) << " in " << show(inner);
            EXPECT_GE(radio.height, font.height) << name << ": " << show(radio);
        }
        EXPECT_TRUE(inside(group.note, inner)) << name << ": " << show(group.note) << " in " << show(inner);
        for (const std::string& note : kNotes)
            EXPECT_TRUE(fits(font.measure(note, 0), group.note.width, group.note.height)) << name << ": " << note;
    }
    for (std::size_t b = 0; b < layout.buttons.size(); ++b) {
        controls.push_back({kButtons[b], layout.buttons[b], -1, false});
        // The install button among the groups, the others under them.
        if (b > 0) {
            EXPECT_FALSE(overlap(layout.buttons[b], layout.view)) << kButtons[b] << " " << show(layout.buttons[b]);
        }
    }

    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Control& a = controls[i];
        EXPECT_TRUE(inside(a.rect, client)) << a.name << " " << show(a.rect) << " in " << show(client);
        // Buttons have group -1 and skip this check, since those after the first must lie outside
        // the view.
        if (a.group >= 0) {
            EXPECT_TRUE(inside(a.rect, layout.view)) << a.name << " " << show(a.rect) << " in " << show(layout.view);
        }
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const Control& b = controls[j];
            // A box holds its own controls; its panel may stand beside it.
            if (a.box && b.group == a.group && inside(b.rect, a.rect)) continue;
            // Reached by a box and its own panel when the panel is not wholly inside. For a box at
            // 0,0 of 100 by 80, a panel starting at x = 100 passes, while one from 90 to 140 at
            // the same height crosses the frame and fails.
            EXPECT_FALSE(overlap(a.rect, b.rect)) << a.name << " " << show(a.rect) << " and " << b.name << " " << show(b.rect);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ToolFiles, GivenGeometry, testing::Combine(testing::ValuesIn(kGivenTools), testing::ValuesIn(kDpis)),
                         [](const testing::TestParamInfo<GivenGeometry::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "At" +
                                    std::to_string(std::get<1>(info.param)) + "Dpi";
                         });

// ---- Pictures in their panels ----------------------------------------------------------------

struct Fit {
    const char* name;
    Size picture, box;
    bool enlarge;
    Size expected;
};

// The smaller of the two ratios decides. For 640 by 480 in 160 by 300 these are 0.25 and 0.625,
// giving 160 by 120; for 100 by 2000 they are 1.6 and 0.15, giving 15 by 300. Without enlarge the
// ratio stops at 1. A side that would shrink to nothing keeps one pixel, but an empty picture
// stays empty even when asked to grow.
const Fit kFits[] = {
    {"SmallerStaysItsSize", {64, 48}, {160, 300}, false, {64, 48}},
    {"SmallerGrowsWhenAsked", {64, 48}, {160, 300}, true, {160, 120}},
    {"WiderMeetsTheSides", {640, 480}, {160, 300}, false, {160, 120}},
    {"TallerMeetsTopAndBottom", {100, 2000}, {160, 300}, false, {15, 300}},
    {"ThinLineKeepsAPixel", {3000, 1}, {160, 300}, false, {160, 1}},
    {"ExactFitUnchanged", {160, 300}, {160, 300}, false, {160, 300}},
    {"EmptyPictureNothing", {0, 0}, {160, 300}, true, {0, 0}},
};

class PictureFit : public testing::TestWithParam<Fit> {};

TEST_P(PictureFit, KeepsProportionsWithinThePanel) {
    const Fit& fit = GetParam();
    const Size got = fitPicture(fit.picture, fit.box, fit.enlarge);
    // The sides are compared separately, so a failure tells which one is off.
    EXPECT_EQ(got.width, fit.expected.width);
    EXPECT_EQ(got.height, fit.expected.height);
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureFit, testing::ValuesIn(kFits),
                         [](const testing::TestParamInfo<Fit>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::layout_test

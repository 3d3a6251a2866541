// The tables that make a tool out of the shared engine and window: its window, its option groups
// with their controls and pictures, and the blocks its install replaces. A built-in tool's are
// constant data, complete before any start-up code runs; a tool file's are storage its reader
// owns (toolfile.h), laid out the same way.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace changer {

// Every text of a tool file in all the languages it gives (languages.h); built-in tools have none.
struct ToolLanguages;

// A view of a constant array, sized by the array itself.
template <class T>
struct Span {
    const T* items;
    std::size_t count;
    template <std::size_t N>
    constexpr Span(const T (&array)[N]) : items(array), count(N) {}
    // Over storage a tool read from a file owns.
    constexpr Span(const T* first, std::size_t size) : items(first), count(size) {}
    constexpr const T* begin() const { return items; }
    constexpr const T* end() const { return items + count; }
    constexpr std::size_t size() const { return count; }
    constexpr const T& operator[](std::size_t i) const { return items[i]; }
};

struct Rect {
    int x, y, width, height;
};

struct Point {
    int x, y;
};

// One radio button; its value is its position in the group, counted from 1.
struct Option {
    const char* label;
    int controlId;
    Rect radio;           // client coordinates
    const char* preview;  // picture shown in the group's panel once chosen
    const char* snippet;  // snippet file that fills the group's block; "" where the group fills none
    const char* key = nullptr;  // its name on the command line; none: the label's (optionKey)
    const char* description = nullptr;  // a few words beside its picture; none: nothing
};

struct Group {
    const char* key;    // the group's name on the command line
    const char* label;  // group box label
    Rect box;
    Point panel;              // top-left corner of the 160 by 300 preview copy
    const char* placeholder;  // picture shown before a choice
    Span<Option> options;
};

// A row of the block table, in check order.
struct BlockSpec {
    const char* marker;
    std::size_t length;  // lines in the block, marker line included
    std::size_t group;   // index of the group (in group order) whose snippet fills the block
};

// The file whose blocks a tool replaces, its backup, and the block table.
struct SplicedFile {
    const char* file;
    const char* backup;
    Span<BlockSpec> blocks;
};

// A set of option values (1, 2, ...) of one group, as bits.
constexpr unsigned anyOf(std::initializer_list<int> values) {
    unsigned bits = 0;
    for (int value : values) bits |= 1u << value;
    return bits;
}

constexpr std::size_t kMaxChoosers = 4;

// A prepared file that replaces a whole file, and the option values that choose it: one set of
// values per choosing group, in the order of WholeFile::choosers.
struct Variant {
    const char* file;
    unsigned values[kMaxChoosers];
};

// A file a tool replaces whole by the variant that some of its groups choose, and its backup.
struct WholeFile {
    const char* file;
    const char* backup;
    Span<std::size_t> choosers;  // groups, in group order
    Span<Variant> variants;
};

struct WindowSpec {
    const char* className;
    const char* title;
    Rect frame;  // screen position and outer size
    const char* buttonLabel;
    Rect button;
    const char* warning;
    const char* success;
};

constexpr int kInstallButtonId = 1;
constexpr int kPanelWidth = 160;
constexpr int kPanelHeight = 300;

// Everything a tool is: its window and groups, and what its install writes. The engine's
// install runs any tool from this alone, built in or read from a tool file.
struct Tool {
    const char* name;  // the command-line word
    WindowSpec window;
    Span<Group> groups;
    SplicedFile spliced;
    const WholeFile* wholeFile;  // none when the tool replaces no file whole
    const char* version = nullptr;  // the add-on's version, as its author writes it; none: not said
    // A tool file's texts in each of their languages; the fields above hold the player's.
    const ToolLanguages* languages = nullptr;
};

// The variant of `file` that the choices in `choices` pick; null when none does.
const Variant* chosenVariant(const WholeFile& file, const int* choices);

}  // namespace changer

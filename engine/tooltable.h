// The constant tables that make a tool out of the shared engine and window: its window, its
// option groups with their controls and pictures, and the blocks its install replaces.
// Every table is constant data, complete before any start-up code runs.
#pragma once

#include "report.h"

#include <cstddef>

namespace changer {

// A view of a constant array, sized by the array itself.
template <class T>
struct Span {
    const T* items;
    std::size_t count;
    template <std::size_t N>
    constexpr Span(const T (&array)[N]) : items(array), count(N) {}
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
    const char* snippet;  // snippet file that fills the group's block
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
    std::size_t group;   // index of the group (in felni order) whose snippet fills the block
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

// `felni` holds one option value per group, in group order.
using InstallProcedure = InstallReport (*)(const int* felni);

struct Tool {
    const char* name;  // the command-line word: "parts" or "rims"
    WindowSpec window;
    Span<Group> groups;
    Span<BlockSpec> blocks;
    InstallProcedure install;
};

}  // namespace changer

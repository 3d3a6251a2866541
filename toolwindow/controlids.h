// The control ids of the window a tool file makes, for the program and the programs that drive
// it. They are the window's own: a tool file's `control` keys serve the fixed-pixel windows.
#pragma once

#include <cstddef>

namespace changer::toolwindow {

constexpr int kInstallId = 1;  // IDOK: Enter presses it
constexpr int kUndoId = 100;
constexpr int kShippedId = 101;
constexpr int kViewId = 102;   // the scrolled area that holds the groups

// Per group (from 0) and option (from 0): at most 32 groups of 31 options.
constexpr int radioId(std::size_t group, std::size_t option) { return 0x1000 + static_cast<int>(group * 32 + option); }
constexpr int boxId(std::size_t group) { return 0x2000 + static_cast<int>(group); }
constexpr int noteId(std::size_t group) { return 0x2100 + static_cast<int>(group); }
constexpr int panelId(std::size_t group) { return 0x2200 + static_cast<int>(group); }

constexpr const wchar_t* kWindowClass = L"ChangerToolWindow";
constexpr const wchar_t* kViewClass = L"ChangerToolWindowView";

}  // namespace changer::toolwindow

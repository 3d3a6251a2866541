// The window both tools show: one group box of radio buttons per option group, one preview
// panel per group and the install button, all laid out by the tool's tables.
#pragma once

#include "tooltable.h"

#include <windows.h>

#include <cstddef>
#include <utility>

// The program's instance, saved by WinMain for the child windows.
extern HINSTANCE g_hinst;

LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

namespace changer {

// A bitmap handle with the size of its picture. Constant-initialised when empty, so a tool's
// image slots exist before any start-up code loads pictures into them.
class Bitmap {
public:
    constexpr Bitmap() noexcept = default;
    ~Bitmap() { reset(); }
    Bitmap(Bitmap&& other) noexcept { swap(other); }
    Bitmap& operator=(Bitmap&& other) noexcept {
        Bitmap(std::move(other)).swap(*this);
        return *this;
    }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // A picture file (table path, relative to the working directory); empty if it does not load.
    static Bitmap load(const char* path);

    explicit operator bool() const { return handle_ != nullptr; }
    HBITMAP handle() const { return handle_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    void reset();
    void swap(Bitmap& other) noexcept;

    HBITMAP handle_ = nullptr;
    int width_ = 0, height_ = 0;
};

// A tool's mutable state: one choice value (0 while unchosen) and one image slot per group, in
// group order. Both arrays have the same length by construction.
struct ChoiceState {
    int* felni;
    Bitmap* const* slots;
    std::size_t count;

    template <std::size_t N>
    constexpr ChoiceState(int (&choices)[N], Bitmap* const (&images)[N])
        : felni(choices), slots(images), count(N) {}
};

// Loads each group's placeholder picture into its slot. Meant for start-up, before WinMain.
void loadPlaceholders(const Tool& tool, const ChoiceState& state);

// Registers the window class, creates the window and runs its message loop. Returns the exit
// code: 0 after an install or a close, non-zero if the window could not be made.
int runChoiceWindow(HINSTANCE instance, const Tool& tool, const ChoiceState& state);

}  // namespace changer

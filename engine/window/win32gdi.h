// Win32 handles that windows hold for a moment or for their life, each given back once, and the
// wait cursor: shared by every window of the programs.
#pragma once

#include <windows.h>

#include <utility>

namespace changer {

// A GDI object (font, bitmap, brush) the holder made and deletes.
template <class Handle>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(Handle handle) : handle_(handle) {}
    ~GdiObject() {
        if (handle_) DeleteObject(handle_);
    }
    GdiObject(GdiObject&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    GdiObject& operator=(GdiObject&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    Handle handle() const { return handle_; }

private:
    Handle handle_ = nullptr;
};

// A rectangular region, or an empty one to combine others into.
class Region : public GdiObject<HRGN> {
public:
    Region() : GdiObject(CreateRectRgn(0, 0, 0, 0)) {}
    explicit Region(const RECT& r) : GdiObject(CreateRectRgn(r.left, r.top, r.right, r.bottom)) {}
};

// A memory device context, deleted when it goes.
class MemoryDC {
public:
    explicit MemoryDC(HDC compatibleWith) : dc_(CreateCompatibleDC(compatibleWith)) {}
    ~MemoryDC() {
        if (dc_) DeleteDC(dc_);
    }
    MemoryDC(MemoryDC&& other) noexcept : dc_(std::exchange(other.dc_, nullptr)) {}
    MemoryDC& operator=(MemoryDC&& other) noexcept {
        std::swap(dc_, other.dc_);
        return *this;
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;

    explicit operator bool() const { return dc_ != nullptr; }
    HDC handle() const { return dc_; }

private:
    HDC dc_;
};

// BeginPaint for the life of the object, EndPaint after. Bound to its message: never moved.
class PaintDC {
public:
    explicit PaintDC(HWND hwnd) : hwnd_(hwnd), dc_(BeginPaint(hwnd, &paint_)) {}
    ~PaintDC() {
        if (dc_) EndPaint(hwnd_, &paint_);
    }
    PaintDC(const PaintDC&) = delete;
    PaintDC& operator=(const PaintDC&) = delete;

    explicit operator bool() const { return dc_ != nullptr; }
    HDC handle() const { return dc_; }

private:
    HWND hwnd_;
    PAINTSTRUCT paint_ = {};
    HDC dc_;
};

// Selects an object into a DC and puts the previous one back, so the object can be deleted.
class Selection {
public:
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~Selection() {
        if (previous_) SelectObject(dc_, previous_);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

    explicit operator bool() const { return previous_ != nullptr && previous_ != HGDI_ERROR; }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// The wait cursor while the install runs (it runs inside the window procedure, so no
// WM_SETCURSOR can put the arrow back before it ends), the cursor it replaced after.
class WaitCursor {
public:
    WaitCursor() : previous_(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous_ ? previous_ : LoadCursorA(nullptr, IDC_ARROW)); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR previous_;
};

}  // namespace changer

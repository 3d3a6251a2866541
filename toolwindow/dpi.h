// The window's DPI: the functions of Windows 10 where they are, the system's DPI where not, and
// what depends on it (the frame's size, the message font).
#pragma once

#include "layout.h"
#include "win32gdi.h"

#include <windows.h>

namespace changer::toolwindow {

// The DPI functions of Windows 10, looked up so that the program still starts on older systems,
// which give every window the system's DPI.
struct DpiApi {
    using ForWindow = UINT(WINAPI*)(HWND);
    using InfoForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    using MetricForDpi = int(WINAPI*)(int, UINT);
    using ForSystem = UINT(WINAPI*)();
    ForWindow forWindow = nullptr;
    ForSystem forSystem = nullptr;
    InfoForDpi infoForDpi = nullptr;
    AdjustForDpi adjustForDpi = nullptr;
    MetricForDpi metricForDpi = nullptr;

    DpiApi();

    UINT dpiOf(HWND hwnd) const { return forWindow ? forWindow(hwnd) : deviceDpi(hwnd); }
    UINT systemDpi() const { return forSystem ? forSystem() : deviceDpi(nullptr); }
    static UINT deviceDpi(HWND hwnd);
    int metric(int index, UINT dpi) const { return metricForDpi ? metricForDpi(index, dpi) : GetSystemMetrics(index); }
};

const DpiApi& dpiApi();

// How much a frame of `style` adds to a client area at `dpi`; {0, 0} where it cannot be told.
Size frameAllowance(DWORD style, UINT dpi);

// The message font at `dpi`, as the system's settings give it; empty where they give none.
GdiObject<HFONT> messageFont(UINT dpi);

}  // namespace changer::toolwindow

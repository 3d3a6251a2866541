#include "dpi.h"

namespace changer::toolwindow {

DpiApi::DpiApi() {
    const HMODULE user = GetModuleHandleW(L"user32.dll");
    if (!user) return;
    forWindow = reinterpret_cast<ForWindow>(reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForWindow")));
    forSystem = reinterpret_cast<ForSystem>(reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForSystem")));
    infoForDpi = reinterpret_cast<InfoForDpi>(reinterpret_cast<void*>(GetProcAddress(user, "SystemParametersInfoForDpi")));
    adjustForDpi = reinterpret_cast<AdjustForDpi>(reinterpret_cast<void*>(GetProcAddress(user, "AdjustWindowRectExForDpi")));
    metricForDpi = reinterpret_cast<MetricForDpi>(reinterpret_cast<void*>(GetProcAddress(user, "GetSystemMetricsForDpi")));
}

UINT DpiApi::deviceDpi(HWND hwnd) {
    const HDC dc = GetDC(hwnd);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(hwnd, dc);
    return static_cast<UINT>(dpi > 0 ? dpi : 96);
}

const DpiApi& dpiApi() {
    static const DpiApi api;
    return api;
}

Size frameAllowance(DWORD style, UINT dpi) {
    RECT r{0, 0, 0, 0};
    const bool done = dpiApi().adjustForDpi ? dpiApi().adjustForDpi(&r, style, FALSE, 0, dpi)
                                            : AdjustWindowRectEx(&r, style, FALSE, 0);
    if (!done) return {0, 0};
    return {r.right - r.left, r.bottom - r.top};
}

GdiObject<HFONT> messageFont(UINT dpi) {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    bool got = dpiApi().infoForDpi && dpiApi().infoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
    if (!got && SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        // The system's DPI; scaled from it.
        const HDC screen = GetDC(nullptr);
        const int systemDpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen) ReleaseDC(nullptr, screen);
        metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), systemDpi);
        got = true;
    }
    if (!got) return {};  // the stock font then
    return GdiObject<HFONT>(CreateFontIndirectW(&metrics.lfMessageFont));
}

}  // namespace changer::toolwindow

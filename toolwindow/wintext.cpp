#include "wintext.h"

#include <windows.h>

namespace changer::toolwindow {

namespace {

std::wstring toWide(UINT codePage, std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), result.data(), n);
    return result;
}

bool inCodePage(const std::wstring& text, std::string& out) {
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy) return false;
    out.assign(n - 1, '\0');
    return WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), n, nullptr, &lossy) > 0 && !lossy;
}

}  // namespace

std::wstring wide(std::string_view utf8) { return toWide(CP_UTF8, utf8); }

std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), n, nullptr, nullptr);
    return result;
}

std::string enginePath(const std::wstring& path) {
    std::string narrow;
    if (inCodePage(path, narrow)) return narrow;
    wchar_t shortName[MAX_PATH];
    const DWORD n = GetShortPathNameW(path.c_str(), shortName, MAX_PATH);
    if (n > 0 && n < MAX_PATH && inCodePage(shortName, narrow)) return narrow;
    return {};
}

std::wstring wideTablePath(const char* path) { return toWide(CP_ACP, path); }

}  // namespace changer::toolwindow

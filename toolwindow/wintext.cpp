/*
 * Converts text between UTF-8 and UTF-16 by calling the Windows API twice, first to measure and
 * then to fill a string of that size.
 */
#include "wintext.h"

#include "files.h"

#include <windows.h>

namespace changer::toolwindow {

namespace {

std::wstring toWide(UINT codePage, std::string_view text) {
    // The API treats a zero length as an error, so empty text returns early.
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), result.data(), n);
    return result;
}

}  // namespace

std::wstring wide(std::string_view utf8) { return toWide(CP_UTF8, utf8); }

std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    // A failed measurement gives 0, which yields an empty string.
    std::string result(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), n, nullptr, nullptr);
    return result;
}


}  // namespace changer::toolwindow

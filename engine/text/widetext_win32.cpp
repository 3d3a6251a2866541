/*
 * Converts between UTF-8 and UTF-16 with two Win32 calls per conversion: one measures, the next
 * fills a string of exactly that size. Both directions towards wide text share one helper, and the
 * flags passed to it decide whether malformed bytes are replaced or fail the whole conversion.
 */
#include "widetext.h"

#include <windows.h>

namespace changer {

namespace {

std::optional<std::wstring> toWide(std::string_view text, DWORD flags) {
    // The system call reports a length of zero as an error, so empty text is answered here and
    // stays distinct from the nullopt of a failure.
    if (text.empty()) return std::wstring();
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_UTF8, flags, text.data(), size, nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring result(static_cast<std::size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_UTF8, flags, text.data(), size, result.data(), n) != n) return std::nullopt;
    return result;
}

}  // namespace

std::wstring wide(std::string_view utf8) { return toWide(utf8, 0).value_or(std::wstring()); }

std::optional<std::wstring> wideExactly(std::string_view utf8) { return toWide(utf8, MB_ERR_INVALID_CHARS); }

std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // Given an explicit length, the call counts no terminating null, so n is the result's exact
    // size.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string result(static_cast<std::size_t>(n), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), n, nullptr, nullptr) != n) return {};
    return result;
}

}  // namespace changer

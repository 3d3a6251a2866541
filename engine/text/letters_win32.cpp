// The letters' tables on Windows: the system's own, which every Windows has.
#include "letters.h"

#include "widetext.h"

#include <windows.h>

namespace changer {

namespace {

// `c` mapped by LCMapStringEx's invariant casing; `c` itself where that gives no one character.
char32_t mapped(char32_t c, DWORD flags) {
    if (c >= kRawByte) return c;
    const std::wstring from = wide(utf8Of(std::u32string(1, c)));
    wchar_t to[4] = {};
    const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, flags, from.data(), static_cast<int>(from.size()), to, 4, nullptr,
                                nullptr, 0);
    const std::u32string result = decodedUtf8(utf8(std::wstring_view(to, n > 0 ? static_cast<std::size_t>(n) : 0)));
    return result.size() == 1 && result[0] < kRawByte ? result[0] : c;
}

constexpr WORD kMarks = C3_NONSPACING | C3_DIACRITIC | C3_VOWELMARK;

// The character's CT_CTYPE1 and CT_CTYPE3 kinds; false when the tables do not know it.
bool kindsOf(char32_t c, WORD& kind, WORD& marks) {
    // The tables are per UTF-16 unit: beyond the first plane they know no letters.
    if (c >= 0x10000) return false;
    const wchar_t unit = static_cast<wchar_t>(c);
    return GetStringTypeW(CT_CTYPE1, &unit, 1, &kind) && GetStringTypeW(CT_CTYPE3, &unit, 1, &marks);
}

}  // namespace

std::u32string characters(std::string_view text) {
    const std::optional<std::wstring> wide = wideExactly(text);
    if (!wide || wide->empty()) return decodedUtf8(text);
    // The size NormalizeString asks for is an estimate: it says when the buffer is too small.
    std::wstring composed(wide->size() + 16, L'\0');
    for (int tries = 0; tries < 4; ++tries) {
        const int n = NormalizeString(NormalizationC, wide->data(), static_cast<int>(wide->size()), composed.data(),
                                      static_cast<int>(composed.size()));
        if (n > 0) return decodedUtf8(utf8(std::wstring_view(composed.data(), static_cast<std::size_t>(n))));
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
        composed.resize(composed.size() * 2);
    }
    return decodedUtf8(text);
}

bool isLetter(char32_t c) {
    WORD kind = 0, marks = 0;
    return kindsOf(c, kind, marks) && ((kind & C1_ALPHA) || (marks & kMarks));
}

bool isMark(char32_t c) {
    WORD kind = 0, marks = 0;
    return kindsOf(c, kind, marks) && !(kind & C1_ALPHA) && (marks & kMarks);
}

char32_t lowercase(char32_t c) { return mapped(c, LCMAP_LOWERCASE); }
char32_t uppercase(char32_t c) { return mapped(c, LCMAP_UPPERCASE); }

}  // namespace changer

#include "leads.h"

#include "files.h"
#include "files_common.h"
#include "widetext.h"

#include <windows.h>

namespace changer {

namespace {


// The system's own name of an existing file or folder; empty when nothing is there.
// A look that fails for another reason is counted (lookupFailures).
std::wstring finalName(const std::wstring& path) {
    if (detail::injectedLookupFailure()) {
        detail::lookupFailed(utf8(path), detail::kInjectedFailure);
        return L"";
    }
    const HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME)
            detail::lookupFailed(utf8(path), "error " + std::to_string(error));
        return L"";
    }
    std::wstring name = detail::finalNameOf(h);
    CloseHandle(h);
    return name;
}

std::wstring lower(std::wstring text) {
    if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

}  // namespace

std::string whereItLeads(const std::string& hostPath) {
    if (hostPath.empty()) return "";
    // Absolute, with "." and empty names gone and trailing dots and blanks dropped, as every
    // call that opens a file sees the name.
    const std::wstring path = wide(hostPath);
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return "";
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return "";
    full.resize(n);
    // The longest part that is there, by its final name; the rest as written.
    std::wstring rest;
    for (;;) {
        const std::wstring found = finalName(full);
        if (!found.empty()) return utf8(found + rest);
        const auto cut = full.find_last_of(L"\\/");
        if (cut == std::wstring::npos || cut < 3) return utf8(full + rest);
        rest = full.substr(cut) + rest;
        full.resize(cut);
    }
}

std::string whereItLeads(const std::string& hostPath, std::uint64_t& number, bool& numbered) {
    std::string leads = whereItLeads(hostPath);
    numbered = fileNumberOf(hostPath, number);
    return leads;
}

bool leadsInside(const std::string& leads, const std::string& root) {
    const std::wstring file = lower(wide(leads)), folder = lower(wide(root));
    return !file.empty() && !folder.empty() && file.size() > folder.size() + 1 && file.compare(0, folder.size(), folder) == 0 &&
           (file[folder.size()] == L'\\' || folder.back() == L'\\');
}

bool sameLeads(const std::string& a, const std::string& b) { return !a.empty() && lower(wide(a)) == lower(wide(b)); }

}  // namespace changer

/*
 * Matches the paths a tool names with what the add-on's folder really holds, and finds the files
 * that nothing names. Paths are split into components and followed from the working folder, one
 * listing at a time, so the result carries the disk's spelling on every system. Both lookUpName
 * and unnamedFiles ask leadsHere before they go into a folder, which keeps links from taking them
 * outside.
 */
#include "pack_names.h"

#include "addon.h"
#include "leads.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace changer {

namespace fs = std::filesystem;

namespace {

// Whether `path`, below the working folder, leads to a place inside it: a folder or file a link
// leads out of the add-on is neither listed nor looked at (the checks name the link).
bool leadsHere(const fs::path& path) { return leadsInside(whereItLeads(path.u8string()), whereItLeads(".")); }

// Sorted, since a directory is listed in no fixed order and lookUpName takes the first name that
// fits. A folder that cannot be read gives no names.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

// Takes both separators and drops empty names and ".": ".\data//ui.lua" gives "data" and "ui.lua".
// The loop runs one step past the end so that the last name is pushed too.
std::vector<std::string> components(std::string_view tablePath) {
    std::vector<std::string> names;
    std::string name;
    for (std::size_t i = 0; i <= tablePath.size(); ++i) {
        if (i == tablePath.size() || tablePath[i] == '\\' || tablePath[i] == '/') {
            if (!name.empty() && name != ".") names.push_back(name);
            name.clear();
        } else name += tablePath[i];
    }
    return names;
}

}  // namespace

std::string slashed(std::string_view tablePath) {
    std::string path;
    for (const std::string& name : components(tablePath)) path += (path.empty() ? "" : "/") + name;
    return path;
}

// "My-File_1.lua" becomes "myfile1lua". This is loose enough for a hint only; lookUpName never
// accepts a file on it.
std::string looseName(std::string_view name) {
    std::string loose;
    for (char c : name)
        if (c != ' ' && c != '-' && c != '_' && c != '.') loose += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return loose;
}

// Three outcomes: found is set for a regular file, similar for a near miss, and both are empty
// when nothing fits. exact has a meaning only together with found.
FolderName lookUpName(std::string_view tablePath) {
    FolderName result;
    result.exact = true;
    std::string found, similar;
    fs::path folder = ".";
    bool missing = false;
    for (const std::string& name : components(tablePath)) {
        const std::string prefix = found.empty() ? "" : found + "/";
        // After a near miss there is no folder left to look in, so the rest is added as the tool
        // spells it: for "mydata/ui.lua" and a folder "my-data", similar is "my-data/ui.lua".
        if (missing) {
            similar += "/" + name;
            continue;
        }
        if (folder != "." && !leadsHere(folder)) return {};
        const std::vector<std::string> names = namesIn(folder);
        // The exact spelling is tried first, because a case-sensitive system may hold two names
        // that fileKey makes equal.
        auto match = std::find(names.begin(), names.end(), name);
        if (match == names.end()) {
            match = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return fileKey(n) == fileKey(name); });
            if (match != names.end()) result.exact = false;
        }
        if (match == names.end()) {
            missing = true;
            const auto loose = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return looseName(n) == looseName(name); });
            if (loose == names.end()) return {};
            similar = prefix + *loose;
            continue;
        }
        found = prefix + *match;
        folder /= fs::u8path(*match);
    }
    if (missing) {
        // Clears exact as well, which was set to true at the start.
        result = {};
        result.similar = similar;
        return result;
    }
    std::error_code error;
    // The last component may match a folder, which is not a file the tool can use.
    if (!fs::is_regular_file(folder, error)) return {};
    result.found = found;
    return result;
}

std::vector<std::string> unnamedFiles(const std::set<std::string>& folders, const std::set<std::string>& named) {
    std::vector<std::string> files;
    const auto consider = [&](const fs::directory_entry& entry) {
        std::error_code error;
        // A link is followed only when it leads inside; folders and other things that are not
        // regular files are passed over.
        if ((entry.is_symlink(error) && !leadsHere(entry.path())) || !entry.is_regular_file(error)) return;
        // Removes the leading "./", so that the name has the same form as the keys in named.
        std::string name = entry.path().lexically_relative(".").generic_u8string();
        if (!named.count(fileKey(name))) files.push_back(std::move(name));
    };
    std::error_code error;
    for (const std::string& folder : folders) {
        // The top folder is listed without going deeper; folders below it count only if the add-on
        // has files in them.
        if (folder.empty()) {
            for (fs::directory_iterator it(".", error), end; !error && it != end; it.increment(error)) consider(*it);
            continue;
        }
        const fs::path top = fs::path(".") / fs::u8path(folder);
        if (!leadsHere(top)) continue;
        // Links to folders below are not followed, so nothing it lists is outside.
        for (fs::recursive_directory_iterator it(top, error), end; !error && it != end;
             it.increment(error))
            consider(*it);
    }
    std::sort(files.begin(), files.end());
    // With both "data" and "data/ui" in the set, a file in the second is seen twice. unique drops
    // only neighbours, so the sort must come first.
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

}  // namespace changer

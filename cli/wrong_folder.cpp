/*
 * Words the messages for a run that cannot go ahead as typed. One path checks for the add-on and,
 * when it is absent, prints the tools' settings files and the working folder to `err`. The other
 * prints nothing: it returns a hint, built around a tool file found by listing the working folder.
 */
#include "wrong_folder.h"

#include "addon.h"
#include "addonfolder.h"
#include "host.h"

#include <algorithm>
#include <filesystem>

namespace changer {

namespace {

// "A.ini" or "A.ini or B.ini": the settings files the tools splice, each once.
std::string settingsFiles(const std::vector<const Tool*>& tools) {
    std::vector<std::string> files;
    for (const Tool* tool : tools)
        if (std::find(files.begin(), files.end(), tool->spliced.file) == files.end()) files.push_back(tool->spliced.file);
    std::string text;
    for (std::size_t i = 0; i < files.size(); ++i) text += (i == 0 ? "" : " or ") + files[i];
    return text;
}

// A tool file in the working folder: WORD.toml (any case) if there is one, else the first by
// name; "" for none.
std::string nearbyToolFile(const std::string& word) {
    namespace fs = std::filesystem;
    // Taking errors here keeps the listing from throwing: a folder that cannot be read just ends
    // the loop.
    std::error_code error;
    std::vector<std::string> found;
    for (fs::directory_iterator it(".", error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        if (fileKey(path.extension().u8string()) != ".toml" || !it->is_regular_file(error)) continue;
        const std::string name = path.filename().u8string();
        // For the word `rims`, `rims.toml` wins at once; other .toml files are only collected.
        if (fileKey(name) == fileKey(word) + ".toml") return name;
        found.push_back(name);
    }
    // Directory order is unspecified, so the smallest name keeps the hint the same from run to
    // run.
    return found.empty() ? "" : *std::min_element(found.begin(), found.end());
}

}  // namespace

bool inAddonFolder(const std::vector<const Tool*>& tools, std::FILE* err) {
    if (addonHere(tools)) return true;
    bool tooLong = false;
    const std::string folder = currentFolderName(tooLong);
    // tooLong is tested first, so that case gets its own words whatever `folder` holds.
    const std::string where = tooLong            ? "the folder changer works in, whose name is too long to be read"
                              : folder.empty() ? "the folder changer works in"
                                               : folder + ", the folder changer works in";
    std::fprintf(err,
                 "changer: %s is not in %s: run changer in the add-on's folder, or name that folder with -C DIR; "
                 "for another add-on, name its tool file with --tool FILE. Nothing was changed.\n",
                 settingsFiles(tools).c_str(), where.c_str());
    return false;
}

std::string toolFileHint(const std::string& word) {
    const std::string file = nearbyToolFile(word);
    if (!file.empty())
        return "; a tool of a tool file is named with it, e.g. changer --tool " + file + " " + word + " ...";
    return "; a tool of a tool file is named with it: changer --tool FILE " + word + " ...";
}

}  // namespace changer

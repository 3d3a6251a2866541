// What `init` reads from a folder: the snippets are the text files of its folders, a folder's
// files the options of one group. A block's marker is a line that every snippet of the folder
// has and the settings file has once; a second marker in a snippet starts only after a line of
// its own (a line every option shares right after a marker belongs to its block). Each block
// runs to the next marker or the end of the snippet, blank lines at its end aside, as `check`
// reads it, and its lines are the most any option holds. The settings file is the file at the
// top of the folder that the most markers are found in.
#include "init.h"

#include "addon.h"
#include "ownfiles.h"
#include "toolfile.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <set>

namespace changer {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMostFiles = 4096;        // of the folder looked at
constexpr std::uintmax_t kMostBytes = 1 << 20;  // of a text file read
constexpr int kDepth = 4;                       // folders below the add-on's

struct TextFile {
    std::string path;  // as a table writes it, with '\'
    std::vector<std::string> lines;
};

bool isPicture(const fs::path& file) {
    std::string ext = file.extension().u8string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".bmp" || ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

// Files no tool reads as its snippets or settings: the engine's own, backups, tool files.
bool passedOver(const std::string& name) {
    if (name.empty() || name[0] == '.' || name[0] == '~') return true;
    for (const char* own : {kLockFile, kUnfinishedRecord, kLastChangeFile})
        if (fileKey(name) == fileKey(own)) return true;
    const std::string key = fileKey(name);
    for (const char* end : {".bak", ".original", ".toml", ".exe", ".dll", ".zip"})
        if (key.size() > std::string(end).size() && key.compare(key.size() - std::string(end).size(), std::string::npos, end) == 0)
            return true;
    return false;
}

// The file's lines as an install reads them; none when it is no text (a NUL byte) or too large.
bool readLines(const std::string& tablePath, std::vector<std::string>& lines) {
    OpenFile opened = openTableFile(tablePath);
    if (!opened) return false;
    LineReader reader(*opened.source);
    std::string_view piece;
    std::size_t bytes = 0;
    while (reader.next(piece)) {
        std::string line(piece);
        while (reader.partial()) line += reader.more();
        bytes += line.size() + 1;
        if (bytes > kMostBytes || line.find('\0') != std::string::npos) return false;
        lines.push_back(std::move(line));
    }
    return !reader.failed();
}

std::string tablePathOf(const fs::path& relative) {
    std::string path;
    for (const fs::path& part : relative) path += (path.empty() ? "" : "\\") + part.u8string();
    return path;
}

// The parts of a table path, which has '\' between its folders on every host.
std::string lastPart(const std::string& tablePath) { return tablePath.substr(tablePath.rfind('\\') + 1); }
std::string parentOf(const std::string& tablePath) {
    const std::size_t at = tablePath.rfind('\\');
    return at == std::string::npos ? "" : tablePath.substr(0, at);
}
std::string stemOf(const std::string& tablePath) {
    const std::string name = lastPart(tablePath);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// "single_stack" -> "Single stack"
std::string labelOf(std::string stem) {
    for (char& c : stem)
        if (c == '_' || c == '-') c = ' ';
    if (!stem.empty() && stem[0] >= 'a' && stem[0] <= 'z') stem[0] = static_cast<char>(stem[0] - 'a' + 'A');
    return stem;
}

bool isBlank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

struct Folder {
    std::string path;                 // the group's folder
    std::vector<TextFile> snippets;   // its options, by name
    std::vector<std::string> pictures;
};

struct FoundBlock {
    std::string marker;
    std::size_t lines = 0;
    std::size_t at = 0;  // its line in the settings file, for the check order
    std::size_t group = 0;
};

// The markers of `folder`'s blocks in `settings` (lines it has once), in the snippets' order.
std::vector<std::string> markersIn(const Folder& folder, const std::map<std::string, std::size_t>& counts) {
    std::set<std::string> common(folder.snippets[0].lines.begin(), folder.snippets[0].lines.end());
    for (const TextFile& snippet : folder.snippets) {
        const std::set<std::string> own(snippet.lines.begin(), snippet.lines.end());
        for (auto it = common.begin(); it != common.end();) it = own.count(*it) ? std::next(it) : common.erase(it);
    }
    std::vector<std::string> markers;
    bool ownLineSince = true;
    for (const std::string& line : folder.snippets[0].lines) {
        const auto count = counts.find(line);
        const bool marker = common.count(line) && count != counts.end() && count->second == 1 && !isBlank(line);
        if (marker && ownLineSince && std::find(markers.begin(), markers.end(), line) == markers.end()) {
            markers.push_back(line);
            ownLineSince = false;
        } else if (!common.count(line)) {
            ownLineSince = true;
        }
    }
    return markers;
}

// The most lines any snippet holds for `marker`: to the next of `markers` or its end, blank lines
// at its end aside.
std::size_t blockLines(const Folder& folder, const std::vector<std::string>& markers, const std::string& marker) {
    std::size_t most = 1;
    for (const TextFile& snippet : folder.snippets) {
        const auto start = std::find(snippet.lines.begin(), snippet.lines.end(), marker);
        if (start == snippet.lines.end()) continue;
        auto end = std::find_first_of(start + 1, snippet.lines.end(), markers.begin(), markers.end());
        while (end > start + 1 && isBlank(*(end - 1))) --end;
        most = std::max<std::size_t>(most, static_cast<std::size_t>(end - start));
    }
    return most;
}

// A key for `label` that the reader takes and no earlier one in `taken` has on the command line.
std::string freeKey(const std::string& label, const char* fallback, std::size_t number, std::vector<std::string>& taken) {
    std::string key = labelKey(label.c_str());
    const bool digits = key.find_first_not_of("0123456789-") == std::string::npos;
    if (key.empty() || digits) key = fallback + std::to_string(number);
    const auto used = [&](const std::string& k) {
        return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return commandLineKey(t) == commandLineKey(k); });
    };
    const std::string base = key;
    for (std::size_t n = 2; used(key); ++n) key = base + "-" + std::to_string(n);
    taken.push_back(key);
    return key;
}

// The picture beside a snippet, by its name; else where the author is to put one.
std::string pictureFor(const Folder& folder, const std::string& snippet) {
    for (const std::string& picture : folder.pictures)
        if (fileKey(stemOf(picture)) == fileKey(stemOf(snippet))) return picture;
    return parentOf(snippet) + "\\" + stemOf(snippet) + ".bmp";
}

}  // namespace

std::string initToolFile(std::string& error) {
    std::vector<TextFile> top;
    std::map<std::string, Folder> folders;
    std::size_t files = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(".", fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (++files > kMostFiles) break;
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().u8string();
        // Links are not followed: what one leads to may lie outside the add-on.
        if (entry.is_symlink(ec) || passedOver(name)) {
            if (entry.is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (entry.is_directory(ec)) {
            if (it.depth() + 1 >= kDepth) it.disable_recursion_pending();
            continue;
        }
        if (!entry.is_regular_file(ec)) continue;
        const std::string path = tablePathOf(entry.path().lexically_relative("."));
        const std::string parent = tablePathOf(entry.path().parent_path().lexically_relative("."));
        if (isPicture(entry.path())) {
            if (it.depth() > 0) folders[parent].pictures.push_back(path);
            continue;
        }
        TextFile text{path, {}};
        if (!readLines(path, text.lines)) continue;
        if (it.depth() == 0) top.push_back(std::move(text));
        else folders[parent].snippets.push_back(std::move(text));
    }
    for (auto& [path, folder] : folders) {
        folder.path = path;
        std::sort(folder.snippets.begin(), folder.snippets.end(), [](const TextFile& a, const TextFile& b) { return a.path < b.path; });
        std::sort(folder.pictures.begin(), folder.pictures.end());
    }
    std::sort(top.begin(), top.end(), [](const TextFile& a, const TextFile& b) { return a.path < b.path; });

    // The settings file: the one that the most markers are found in.
    const TextFile* settings = nullptr;
    std::size_t best = 0;
    for (const TextFile& candidate : top) {
        std::map<std::string, std::size_t> counts;
        for (const std::string& line : candidate.lines) ++counts[line];
        std::size_t found = 0;
        for (const auto& [path, folder] : folders)
            if (!folder.snippets.empty()) found += markersIn(folder, counts).size();
        if (found > best) settings = &candidate, best = found;
    }
    if (!settings) {
        error = "no file in this folder has a line that every snippet of one of its folders holds: "
                "run init in the add-on's folder, with each group's snippets in a folder of their own";
        return "";
    }
    std::map<std::string, std::size_t> counts, firstAt;
    for (std::size_t i = 0; i < settings->lines.size(); ++i) {
        ++counts[settings->lines[i]];
        firstAt.emplace(settings->lines[i], i);
    }

    // Storage the tool points into, as the tool file reader keeps its own.
    std::deque<std::string> texts;
    const auto keep = [&texts](std::string text) { return texts.emplace_back(std::move(text)).c_str(); };
    std::deque<std::vector<Option>> options;
    std::vector<Group> groups;
    std::vector<FoundBlock> found;
    std::vector<std::string> groupKeys;
    for (const auto& [path, folder] : folders) {
        if (folder.snippets.empty() || groups.size() == kMaxToolGroups) continue;
        const std::vector<std::string> markers = markersIn(folder, counts);
        if (markers.empty()) continue;
        const std::string name = lastPart(path);
        Group group{nullptr, nullptr, {0, 0, 0, 0}, {0, 0}, nullptr, {nullptr, 0}};
        group.key = keep(freeKey(labelOf(name), "group-", groups.size() + 1, groupKeys));
        group.label = keep(labelOf(name));
        std::vector<std::string> optionKeys;
        std::vector<Option>& list = options.emplace_back();
        for (const TextFile& snippet : folder.snippets) {
            if (list.size() == kMaxGroupOptions) break;
            Option option{};
            const std::string label = labelOf(stemOf(snippet.path));
            option.label = keep(label);
            option.key = keep(freeKey(label, "option-", list.size() + 1, optionKeys));
            option.snippet = keep(snippet.path);
            option.preview = keep(pictureFor(folder, snippet.path));
            list.push_back(option);
        }
        // The picture before a choice: one the options do not show, in the folder or above it.
        group.placeholder = list[0].preview;
        const auto parent = folders.find(parentOf(path));
        const Folder* above = parent != folders.end() ? &parent->second : nullptr;
        for (const Folder* place : {&folder, above}) {
            if (!place) continue;
            const auto free = std::find_if(place->pictures.begin(), place->pictures.end(), [&](const std::string& picture) {
                return std::none_of(list.begin(), list.end(), [&](const Option& o) { return picture == o.preview; });
            });
            if (free == place->pictures.end()) continue;
            group.placeholder = keep(*free);
            break;
        }
        group.options = Span<Option>(list.data(), list.size());
        for (const std::string& marker : markers)
            found.push_back({marker, blockLines(folder, markers, marker), firstAt[marker], groups.size()});
        groups.push_back(group);
    }
    std::sort(found.begin(), found.end(), [](const FoundBlock& a, const FoundBlock& b) { return a.at < b.at; });
    if (found.size() > kMaxToolBlocks) found.resize(kMaxToolBlocks);
    std::vector<BlockSpec> blocks;
    for (const FoundBlock& block : found) blocks.push_back({keep(block.marker), block.lines, block.group});

    const std::string stem = stemOf(settings->path), ext = settings->path.substr(stem.size());
    const std::string folderName = fs::current_path(ec).filename().u8string();
    std::vector<std::string> none;
    std::string toolName = freeKey(labelOf(folderName), "tool", 1, none);
    for (const char* command : {"list", "check", "status", "restore", "describe", "help", "init"})
        if (toolName == command) toolName = "my-" + toolName;
    Tool tool{nullptr, {}, {nullptr, 0}, {nullptr, nullptr, {nullptr, 0}}, nullptr};
    tool.name = keep(toolName);
    tool.window = {nullptr, keep(labelOf(folderName) + " Changer"), {}, "Install", {}, "Choose an option in every group.",
                   "Installed."};
    tool.window.className = tool.window.title;
    tool.groups = Span<Group>(groups.data(), groups.size());
    tool.spliced = {settings->path.c_str(), keep(stem + "-" + (ext.empty() ? "" : ext.substr(1)) + ".bak"),
                    Span<BlockSpec>(blocks.data(), blocks.size())};
    tool.wholeFile = nullptr;
    std::string text = describeTool(tool);
    // What init writes reads as a tool: the author starts from a file that works.
    ToolFileError fault;
    if (!readToolText(text, "init", fault)) {
        error = "the tool init found does not read: " + fault.text();
        return "";
    }
    return text;
}

}  // namespace changer

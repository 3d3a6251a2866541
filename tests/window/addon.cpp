/*
 * Builds a scratch add-on folder out of the tools' own tables, installs into it and compares its
 * files before and after. toolCases() is the root: settings, snippets, variants and pictures are
 * derived from the tools it holds, so a change in a tool's table reaches the test files without an
 * edit here. Each generated line or colour tells where it came from, which lets a test see what an
 * install moved. A typical run creates a ScratchFolder, fills it with writeAddon(), takes a
 * snapshot(), calls installIn() or startProgram(), and passes a second snapshot to differences().
 */
#include "addon.h"
#include "files.h"

#include "install.h"
#include "parts.h"
#include "rims.h"
#include "tools.h"
#include "tablefiles.h"

#include <cctype>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace window_test {

namespace {

// CMake hands over the programs' paths as this host sees them; under Wine "/" is drive Z:.
std::string windowsPath(std::string path) {
    // Only a leading slash gets the drive: "/opt/a.exe" becomes "Z:\opt\a.exe", while a relative
    // path or one with a drive just has its slashes turned.
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// Binary mode keeps the CR LF written here as it is; text mode on Windows would expand the LF
// again and give CR CR LF. A file that could not be opened also ends in the throw, since its
// stream stays failed.
void writeText(const fs::path& file, const std::vector<std::string>& lines) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Distinct, saturated colours, none of them near the grey of the window's background.
COLORREF nthColour(std::size_t n) {
    // Steps of 137.508 degrees spread the hues however many there are; dividing by 60 gives the
    // sector for the switch. For n = 1 the hue is 2.29, value 0.85 and saturation 0.9, so chroma
    // is 0.765, x is 0.223 and m is 0.085: sector 2 gives RGB(22, 217, 79).
    const double hue = std::fmod(n * 137.508, 360.0) / 60.0;
    const double value = n % 2 ? 0.85 : 0.6, saturation = n % 3 ? 0.9 : 0.6;
    const double chroma = value * saturation, x = chroma * (1 - std::fabs(std::fmod(hue, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue)) {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
    }
    // Adding m to each channel lifts the strongest one to exactly `value`.
    const double m = value - chroma;
    auto byte = [m](double c) { return static_cast<BYTE>(std::lround((c + m) * 255)); };
    return RGB(byte(r), byte(g), byte(b));
}

// A block's length counts its marker line, so a length of 3 gives the marker and two "old" lines.
// The "kept" lines around the blocks show an install that replaces too much. The blocks of all
// tested tools share this one file.
std::vector<std::string> settingsLines() {
    std::vector<std::string> lines{"[Zarn KMRB XRT]"};
    for (const ToolCase& tc : toolCases()) {
        for (const changer::BlockSpec& block : tc.tool->spliced.blocks) {
            lines.push_back("; kept before " + std::string(block.marker));
            lines.push_back(block.marker);
            for (std::size_t i = 1; i < block.length; ++i)
                lines.push_back("old " + std::string(tc.name) + " line " + std::to_string(i));
        }
    }
    lines.push_back("; kept at the end");
    return lines;
}

// Needs an entry with an option, as it reads file.option unchecked.
std::vector<std::string> snippetLines(const changer::TableFile& file) {
    const changer::Tool& tool = *file.tool;
    std::vector<std::string> lines{"; snippet for " + std::string(file.option->label)};
    for (const changer::BlockSpec& block : tool.spliced.blocks) {
        // A group that fills several blocks gets them all in the one snippet, in the tool's block
        // order.
        if (block.group != file.group) continue;
        lines.push_back(block.marker);
        for (std::size_t i = 1; i < block.length; ++i)
            lines.push_back(std::string(tool.groups[file.group].key) + " " + file.option->label + " line " +
                            std::to_string(i));
    }
    return lines;
}

// Every file the tested tools' tables name.
std::vector<changer::TableFile> tableFiles() {
    std::vector<const changer::Tool*> tools;
    for (const ToolCase& tc : toolCases()) tools.push_back(tc.tool);
    return changer::tableFiles(tools);
}

}  // namespace

// Built on the first call and never changed after, so references and pointers into the list stay
// good for the whole run. An unknown program word throws, and the next call then tries again.
const std::vector<ToolCase>& toolCases() {
    static const std::vector<ToolCase> cases = [] {
        std::vector<ToolCase> list;
        for (const WindowProgram& program : kWindowPrograms) {
            const changer::Tool* tool = changer::findTool(program.word);
            if (!tool) throw std::invalid_argument(std::string("no tool ") + program.word);
            list.push_back({tool->name, tool, windowsPath(program.exe), changer::installTargets({tool})});
        }
        return list;
    }();
    return cases;
}

std::vector<std::string> toolNames() {
    std::vector<std::string> names;
    for (const ToolCase& tc : toolCases()) names.push_back(tc.name);
    return names;
}

const ToolCase& toolCase(const std::string& name) {
    for (const ToolCase& tc : toolCases())
        if (name == tc.name) return tc;
    throw std::invalid_argument("no tool " + name);
}

// The set drops duplicates, so a picture named by several options has one colour. Colours go by
// sorted path: a new picture shifts those sorted after it, so tests should ask colourOf() and not
// hold fixed values.
const std::map<std::string, COLORREF>& pictureColours() {
    static const std::map<std::string, COLORREF> colours = [] {
        std::set<std::string> pictures;
        for (const changer::TableFile& file : tableFiles())
            if (file.kind == changer::TableFile::Placeholder || file.kind == changer::TableFile::Preview)
                pictures.insert(file.path);
        std::map<std::string, COLORREF> result;
        std::size_t n = 0;
        for (const std::string& picture : pictures) result[picture] = nthColour(n++);
        return result;
    }();
    return colours;
}

// The path must be spelled as in the tool's table; an unknown one throws std::out_of_range.
COLORREF colourOf(const std::string& picture) { return pictureColours().at(picture); }

void writePicture(const fs::path& file, int width, int height, COLORREF colour) {
    // Bitmap rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16.
    const int stride = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER header = {};
    BITMAPINFOHEADER info = {};
    header.bfType = 0x4D42;  // "BM"
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = header.bfOffBits + stride * height;
    info.biSize = sizeof info;
    info.biWidth = width;
    // A positive height means rows stored bottom up, which makes no difference here because all
    // rows are equal.
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = stride * height;
    std::string row(stride, '\0');
    for (int x = 0; x < width; ++x) {
        // 24-bit pixels are stored blue, green, red.
        row[x * 3] = static_cast<char>(GetBValue(colour));
        row[x * 3 + 1] = static_cast<char>(GetGValue(colour));
        row[x * 3 + 2] = static_cast<char>(GetRValue(colour));
    }
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    for (int y = 0; y < height; ++y) out << row;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void writeAddon(const fs::path& folder) {
    writeText(folder / changer::kMainSettings, settingsLines());
    writeText(folder / changer::kSecondarySettings, {"[Settings]", "old secondary settings"});
    for (const changer::TableFile& file : tableFiles()) {
        if (file.kind == changer::TableFile::Variant)
            writeText(folder / file.path, {"[Settings]", "variant " + std::string(file.path)});
        if (file.kind == changer::TableFile::Snippet) writeText(folder / file.path, snippetLines(file));
    }
    for (const auto& [picture, colour] : pictureColours())
        writePicture(folder / picture, changer::kPanelWidth, changer::kPanelHeight, colour);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

Snapshot snapshot(const fs::path& folder) {
    Snapshot files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        // The lock file is made by the first install, failed or not, and holds nothing.
        if (entry.is_regular_file() && entry.path().filename() != changer::kLockFile) files[entry.path().lexically_relative(folder).string()] = readFile(entry.path());
    return files;
}

// The first pass finds new and changed files, the second those that are gone; equal snapshots give
// an empty list.
std::vector<std::string> differences(const Snapshot& before, const Snapshot& after) {
    std::vector<std::string> found;
    for (const auto& [name, bytes] : after) {
        const auto old = before.find(name);
        if (old == before.end()) found.push_back(name + " new");
        else if (old->second != bytes) found.push_back(name + " changed");
    }
    for (const auto& [name, bytes] : before)
        if (!after.count(name)) found.push_back(name + " gone");
    return found;
}

// The iterator gives a directory before its contents, so the target directory exists when its
// files are copied. Files only `to` has are left alone.
void copyFolder(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        const fs::path target = to / entry.path().lexically_relative(from);
        if (entry.is_directory()) fs::create_directories(target);
        else fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
    }
}

// The current directory belongs to the whole process, so no other thread may rely on relative
// paths meanwhile. Only the pointer of `chosen` is handed on, without its length.
changer::InstallReport installIn(const ToolCase& tool, const fs::path& folder, const std::vector<int>& chosen) {
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    if (!SetCurrentDirectoryA(folder.string().c_str())) throw std::runtime_error("cannot enter " + folder.string());
    changer::InstallReport report = changer::install(*tool.tool, chosen.data());
    SetCurrentDirectoryA(previous);
    return report;
}

void setReadOnly(const fs::path& file, bool readOnly) {
    const DWORD attributes = GetFileAttributesA(file.string().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) throw std::runtime_error("no file " + file.string());
    const DWORD wanted = readOnly ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~FILE_ATTRIBUTE_READONLY;
    if (!SetFileAttributesA(file.string().c_str(), wanted)) throw std::runtime_error("cannot mark " + file.string());
}

ScratchFolder::ScratchFolder(const std::string& name) {
    static int counter = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string safe;
    for (char c : name) safe += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    // The process id keeps test programs running side by side apart, the counter the folders
    // within one: "A/b" as the first folder of process 42 becomes "A-b-42-1".
    path_ = fs::path(temp) / "window-tests" /
            (safe + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
    // Process ids are reused, so an earlier run may have left a folder of this name.
    fs::remove_all(path_);
    fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // Windows refuses to delete read-only files, which setReadOnly() may have left, so the
    // attributes are cleared before the removal.
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored))
        if (entry.is_regular_file(ignored)) SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(path_, ignored);
}

bool startProgram(const std::string& exe, const std::string& commandLine, bool inheritHandles, const fs::path& folder,
                  STARTUPINFOA& startup, PROCESS_INFORMATION& process) {
    for (int attempt = 1;; ++attempt) {
        std::string line = commandLine;  // CreateProcessA may write into it
        if (CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, inheritHandles, 0, nullptr,
                           folder.string().c_str(), &startup, &process))
            return true;
        const DWORD error = GetLastError();
        // Only ERROR_INTERNAL_ERROR is tried again, at most twice; another error, or the third
        // failure, returns false at once. The code is put back for the caller's GetLastError().
        if (error != ERROR_INTERNAL_ERROR || attempt == 3) {
            SetLastError(error);
            return false;
        }
        std::fprintf(stderr, "    (Wine did not start %s (error %lu), attempt %d of 3)\n", exe.c_str(), error, attempt);
    }
}

}  // namespace window_test

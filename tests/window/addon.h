// The tools under test and the add-on folder they work in, made from the tools' own tables.
#pragma once

#include "report.h"
#include "tooltable.h"

#include <windows.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace window_test {

namespace fs = std::filesystem;

struct ToolCase {
    const char* name;  // the tool's command-line word
    const changer::Tool* tool;
    std::string exe;                   // the program, as a Windows path
    std::vector<std::string> written;  // every file a first complete install writes, as the tables name them
};

// A built-in tool's command word and its window program (generated from the list of tools).
struct WindowProgram {
    const char* word;
    const char* exe;
};
extern const std::vector<WindowProgram> kWindowPrograms;

// Every built-in tool with its window program, in list order.
const std::vector<ToolCase>& toolCases();
std::vector<std::string> toolNames();
const ToolCase& toolCase(const std::string& name);

// Every picture either tool shows, each with its own solid colour.
const std::map<std::string, COLORREF>& pictureColours();
COLORREF colourOf(const std::string& picture);

// Writes the add-on folder both tools work on: the main settings file with every block of both
// tools, the secondary settings file and its variants, every snippet and every picture
// (160 by 300, solid). Files are named as the tables write them.
void writeAddon(const fs::path& folder);

// A solid-colour 24-bit BMP file.
void writePicture(const fs::path& file, int width, int height, COLORREF colour);

// Every file below `folder` (relative path as key) with its bytes, but the install's lock file.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const fs::path& folder);
// Files that differ between two snapshots, each marked "changed", "new" or "gone".
std::vector<std::string> differences(const Snapshot& before, const Snapshot& after);

std::string readFile(const fs::path& file);
void copyFolder(const fs::path& from, const fs::path& to);

// Runs the tool's install procedure directly, with `folder` as the working directory: what the
// window should have done, for comparison.
changer::InstallReport installIn(const ToolCase& tool, const fs::path& folder, const std::vector<int>& chosen);

// A fresh, empty folder for one test; removed again, read-only files included, when it goes.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void setReadOnly(const fs::path& file, bool readOnly);

// CreateProcessA in `folder`, tried again (three times in all) where Wine could not start the
// program at all (ERROR_INTERNAL_ERROR: it ended before any code of its own ran, as Wine now and
// then does on a loaded machine). False, with GetLastError's error, otherwise.
bool startProgram(const std::string& exe, const std::string& commandLine, bool inheritHandles, const fs::path& folder,
                  STARTUPINFOA& startup, PROCESS_INFORMATION& process);

}  // namespace window_test

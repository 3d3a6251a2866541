// Tool files of any shape with the add-on they work on, generated, and the window program that a
// tool file makes, started as an author ships it: renamed, with its .toml beside it.
#pragma once

#include "addon.h"
#include "tool_window.h"

#include <memory>
#include <string>
#include <vector>

namespace window_test {

// The Windows programs under test, as the build made them.
extern const char* const kChangerWindowExe;
extern const char* const kChangerExe;

enum class LabelKind { Short, Long, Cyrillic, Chinese };

struct ToolShape {
    const char* name;
    std::size_t groups, options;
    LabelKind labels;
    int pictureWidth, pictureHeight;
};

// A tool file of that shape and every file it names, written into `folder` as `truck.toml`;
// the tool as read back.
struct GeneratedTool {
    std::string toml;
    std::shared_ptr<const changer::Tool> tool;
    // The same, as the window program's class names it.
    changer::Tool windowTool{nullptr, {}, changer::Span<changer::Group>(nullptr, 0),
                             {nullptr, nullptr, changer::Span<changer::BlockSpec>(nullptr, 0)}, nullptr};
    ToolCase toolCase;         // for ToolWindow: the program copied into the folder as truck.exe
};
std::unique_ptr<GeneratedTool> writeToolAddon(const fs::path& folder, const ToolShape& shape);

// The files a tool's install reads, made up for it: its settings file with every block holding
// no option, and each option's snippet; no pictures (the panels then say so).
void writeInstallFiles(const fs::path& folder, const changer::Tool& tool);

// Starts a program with arguments in `folder`; returns its exit code, or -1 when it does not end
// in time. Its standard output goes to `output` when given.
int runProgram(const std::string& exe, const std::string& arguments, const fs::path& folder,
               std::string* output = nullptr);

// The scrolled area of the window, and a control in it.
HWND viewOf(const ToolWindow& window);
HWND viewControl(const ToolWindow& window, int id);

}  // namespace window_test

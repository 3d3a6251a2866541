// changerwindow.exe: the window for the tool a tool file describes. The tool file is the one
// --tool names, or else the .toml beside the program with the program's name, so that an
// author ships it as truckchanger.exe with truckchanger.toml.
#include "host.h"
#include "toolfile.h"
#include "toolwindow.h"
#include "widetext.h"

#include <windows.h>

#include <future>
#include <string>
#include <vector>

namespace {

using namespace changer;
using namespace changer::toolwindow;

void showError(const std::string& text) { MessageBoxW(nullptr, wide(text).c_str(), L"changerwindow", MB_ICONERROR); }

// The .toml beside the program, named like it.
std::wstring besideProgram() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::size_t dot = path.find_last_of(L'.');
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) path.resize(dot);
    return path + L".toml";
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    const std::vector<std::string> arguments = programArguments(__argc, __argv);
    std::wstring toolFile;
    if (arguments.size() == 2 && arguments[0] == "--tool") {
        toolFile = wide(arguments[1]);
    } else if (arguments.empty()) {
        toolFile = besideProgram();
    } else {
        showError("Usage: changerwindow [--tool FILE]\n\nWithout --tool, the .toml file beside the program with "
                  "its name is read. The window works on the folder it starts in.");
        return 2;
    }

    // Read before anything else: a tool file that fails to read touches nothing. It is read, and
    // the window laid out, while this thread starts the window system and makes the window,
    // which takes longer.
    struct Reading {
        std::shared_ptr<const Tool> tool;
        ToolFileError error;
        std::vector<Size> placeholders;
        EarlyLayout layout;
    };
    std::future<Reading> reading = std::async(std::launch::async, [&toolFile] {
        Reading r;
        r.tool = readToolFile(utf8(toolFile), r.error);
        r.error.file = utf8(toolFile);
        if (r.tool) {
            r.placeholders = placeholderSizes(*r.tool);
            r.layout = layOutEarly(*r.tool, r.placeholders);
        }
        return r;
    });
    const HWND frame = createToolFrame(instance);  // if it cannot be made, the window tries again and says why
    Reading read = reading.get();
    if (!read.tool) {
        if (frame) DestroyWindow(frame);
        showError(read.error.text());
        return 1;
    }
    return runToolWindow(instance, frame, *read.tool, std::move(read.placeholders), std::move(read.layout));
}

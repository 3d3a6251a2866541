// changerwindow.exe: the window for the tool a tool file describes. The tool file is the one
// --tool names, or else the .toml beside the program with the program's name, so that an
// author ships it as truckchanger.exe with truckchanger.toml.
#include "addonfolder.h"
#include "host.h"
#include "startwords.h"
#include "toolfile.h"
#include "toolwindow.h"
#include "widetext.h"

#include <windows.h>

#include <cwctype>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace changer;
using namespace changer::toolwindow;

void showError(const std::string& text, const std::string& caption, UINT icon = MB_ICONERROR) {
    showReady();
    MessageBoxW(nullptr, wide(text).c_str(), wide(caption).c_str(), icon);
}

// The program's own path.
std::wstring programPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::size_t nameStart(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? 0 : slash + 1;
}

// The .toml beside the program, named like it.
std::wstring besideProgram(const std::wstring& program) {
    std::wstring path = program;
    const std::size_t dot = path.find_last_of(L'.');
    if (dot != std::wstring::npos && dot >= nameStart(path)) path.resize(dot);
    return path + L".toml";
}

// Whether the program runs as changerwindow itself, which no author has made a tool of.
bool runsAlone(const std::wstring& program) {
    const std::wstring toolFile = besideProgram(program);
    std::wstring base = toolFile.substr(nameStart(toolFile));
    for (wchar_t& c : base) c = static_cast<wchar_t>(towlower(c));
    return base == L"changerwindow.toml";
}

// The program's own folder when its name is too long for a program to be started in (Windows
// then starts it in another folder, such as C:\windows); else "".
std::string programFolderTooLong(const std::wstring& program) {
    const std::size_t start = nameStart(program);
    // A current folder holds at most MAX_PATH - 2 characters, since a backslash and the NUL follow.
    if (start == 0 || start - 1 + 2 <= MAX_PATH) return "";
    return utf8(program.substr(0, start - 1));
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    const std::vector<std::string> arguments = programArguments(__argc, __argv);
    const std::wstring program = programPath();
    const std::string programName = utf8(program.substr(nameStart(program)));
    std::wstring toolFile;
    LookedFor where = runsAlone(program) ? LookedFor::BesideItselfAlone : LookedFor::BesideTheTool;
    if (arguments.size() == 2 && arguments[0] == "--tool") {
        toolFile = wide(arguments[1]);
        where = LookedFor::Named;
    } else if (arguments.empty()) {
        toolFile = besideProgram(program);
    } else {
        showError("Usage: " + programName + " [--tool FILE]\n\nWithout --tool, the .toml file beside the program with "
                  "its name is read. The window works on the folder it starts in.", programName);
        return 2;
    }

    // Read before anything else: a tool file that fails to read touches nothing. It is read, and
    // the window laid out, while this thread starts the window system and makes the window,
    // which takes longer.
    struct Reading {
        bool missing = false;
        std::shared_ptr<const Tool> tool;
        ToolFileError error;
        std::vector<Size> placeholders;
        EarlyLayout layout;
    };
    std::future<Reading> reading = std::async(std::launch::async, [&toolFile] {
        Reading r;
        if (GetFileAttributesW(toolFile.c_str()) == INVALID_FILE_ATTRIBUTES) {
            const DWORD why = GetLastError();
            if ((r.missing = why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND)) return r;
        }
        r.tool = readToolFile(utf8(toolFile), r.error, playerLanguages());
        r.error.file = utf8(toolFile);
        if (r.tool && addonHere(*r.tool)) {
            r.placeholders = placeholderSizes(*r.tool);
            r.layout = layOutEarly(*r.tool, r.placeholders);
        }
        return r;
    });
    showBusy();
    const HWND frame = createToolFrame(instance);  // if it cannot be made, the window tries again and says why
    Reading read = reading.get();
    if (!read.tool) {
        if (frame) DestroyWindow(frame);
        // Started alone it is no fault: the box says how the program is meant to be used.
        const bool alone = read.missing && where == LookedFor::BesideItselfAlone;
        // No tool's texts to speak in: the program's own, in the system's language.
        const WindowTexts texts(playerLanguages());
        showError(read.missing ? toolFileMissingText(programName, utf8(toolFile), where, texts)
                               : toolFileFaultText(read.error, texts),
                  programName, alone ? MB_ICONINFORMATION : MB_ICONERROR);
        return 1;
    }
    // Not the add-on's folder: one box instead of a window that could show nothing true.
    if (!addonHere(*read.tool)) {
        if (frame) DestroyWindow(frame);
        bool tooLong = false;
        const std::string folder = currentFolderName(tooLong);
        showError(notHereAtStartText(*read.tool, tooLong ? "" : folder, programFolderTooLong(program),
                                     WindowTexts(*read.tool, playerLanguages())),
                  read.tool->window.title);
        return 1;
    }
    return runToolWindow(instance, frame, *read.tool, std::move(read.placeholders), std::move(read.layout));
}

/*
 * Makes add-on folders for tools described by a tool file, runs programs in them and finds
 * controls in the resulting window. One path generates a tool of a given shape, writes its files
 * and reads the tool text back into tables; the other starts from tables already read and writes
 * the settings file and snippets they name. Failures to write, parse, start or find something are
 * thrown as runtime_error, so a test stops at the cause.
 */
#include "tool_file_addon.h"

#include "controlids.h"
#include "toolfile.h"

#include <fstream>
#include <stdexcept>
#include <unordered_map>

namespace window_test {

namespace {

// Takes a zero-based n and shows it from 1. The Cyrillic and Chinese kinds ignore `what`, so a
// group and an option with the same n get the same label.
std::string label(LabelKind kind, const std::string& what, std::size_t n) {
    const std::string number = std::to_string(n + 1);
    switch (kind) {
    case LabelKind::Short: return what + " " + number;
    case LabelKind::Long: return what + " " + number + " with a long description that the window has to break into lines";
    case LabelKind::Cyrillic: return "\u0412\u0430\u0440\u0438\u0430\u043d\u0442 " + number;
    case LabelKind::Chinese: return "\u9009\u9879" + number + "\u53f7";
    }
    return number;
}

// Binary mode keeps the \r\n in the text as written; text mode on Windows would add a second \r.
void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Nothing is escaped, so the text must hold no quote or backslash; the paths with backslashes go
// into single-quoted TOML strings instead.
std::string quote(const std::string& text) { return "\"" + text + "\""; }

// Spreads consecutive numbers over distinct colours: 0 gives (40, 60, 30) and 1 gives (93, 157,
// 61). A colour comes back only after 12600 numbers.
COLORREF colour(std::size_t n) { return RGB(40 + (n * 53) % 200, 60 + (n * 97) % 180, 30 + (n * 31) % 210); }

}  // namespace

std::unique_ptr<GeneratedTool> writeToolAddon(const fs::path& folder, const ToolShape& shape) {
    auto generated = std::make_unique<GeneratedTool>();
    std::string& toml = generated->toml;
    toml = "name = \"truck\"\ntitle = \"Truck Changer\"\nbutton = \"Install\"\nwarning = \"Choose in every group!\"\n"
           "success = \"Truck parts installed\"\n\n[settings]\nfile = 'Truck.ini'\nbackup = 'Truck-ini.bak'\n";
    std::string settings = "; generated truck\r\n[Truck]\r\n";
    // Counts placeholders and option pictures together, so neighbours differ: with two options per
    // group, group 0 uses 0 to 2 and group 1 starts at 3.
    std::size_t pictures = 0;
    for (std::size_t g = 0; g < shape.groups; ++g) {
        const std::string key = "g" + std::to_string(g);
        const std::string marker = "; ---- " + key + " ----";
        toml += "\n[[group]]\nkey = " + quote(key) + "\nlabel = " + quote(label(shape.labels, "Group", g)) +
                "\nplaceholder = 'pics\\" + key + ".bmp'\n";
        writePicture(folder / "pics" / (key + ".bmp"), shape.pictureWidth, shape.pictureHeight, colour(pictures++));
        // The block is the marker and the two lines after it, matching `lines = 3` below. The
        // `kept` line lies just outside it, so a replacement that runs too far shows.
        settings += marker + "\r\n" + key + ".a=original\r\n" + key + ".b=original\r\nkept=" + key + "\r\n";
        for (std::size_t o = 0; o < shape.options; ++o) {
            const std::string option = "o" + std::to_string(o);
            toml += "\n[[group.option]]\nkey = " + quote(option) + "\nlabel = " + quote(label(shape.labels, "Option", o)) +
                    "\nsnippet = 'snips\\" + key + "\\" + option + ".txt'\npicture = 'pics\\" + key + option + ".bmp'\n";
            // Has the block's own three-line form, with the option's key as the value, so the
            // settings file tells which option was put in.
            writeText(folder / "snips" / key / (option + ".txt"),
                      marker + "\r\n" + key + ".a=" + option + "\r\n" + key + ".b=" + option + "\r\n");
            writePicture(folder / "pics" / (key + option + ".bmp"), shape.pictureWidth, shape.pictureHeight,
                         colour(pictures++));
        }
        toml += "\n[[block]]\nmarker = " + quote(marker) + "\nlines = 3\ngroup = " + quote(key) + "\n";
    }
    writeText(folder / "Truck.ini", settings + "[End]\r\n");
    writeText(folder / "truck.toml", toml);

    changer::ToolFileError error;
    // Reading the generated text back makes a mistake in it fail here, with the parser's message,
    // before a program is started on it.
    generated->tool = changer::readToolText(toml, "truck.toml", error);
    if (!generated->tool) throw std::runtime_error("generated tool file: " + error.text());
    // The class name is set on a copy; `tool` stays as it was read.
    generated->windowTool = *generated->tool;
    generated->windowTool.window.className = "ChangerToolWindow";
    const fs::path exe = folder / "truck.exe";
    fs::copy_file(kChangerWindowExe, exe, fs::copy_options::overwrite_existing);
    // Points into the heap object that the caller receives, so the address stays good after the
    // return but only as long as that object lives.
    generated->toolCase = {"truck", &generated->windowTool, exe.string(), {}};
    return generated;
}

// Writes no pictures; the caller adds those.
void writeInstallFiles(const fs::path& folder, const changer::Tool& tool) {
    // A block of `length` lines: its marker, then lines that say what fills it.
    const auto block = [](const changer::BlockSpec& spec, const std::string& what) {
        std::string lines = std::string(spec.marker) + "\r\n";
        // Starts at 1 because the marker is the block's first line: length 3 gives the marker,
        // then what=1 and what=2.
        for (std::size_t i = 1; i < spec.length; ++i) lines += what + "=" + std::to_string(i) + "\r\n";
        return lines;
    };
    std::string settings = "[" + std::string(tool.name) + "]\r\n";
    for (const changer::BlockSpec& spec : tool.spliced.blocks) settings += block(spec, "original");
    writeText(folder / tool.spliced.file, settings);
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        for (const changer::Option& option : tool.groups[g].options) {
            std::string snippet;
            // A group may fill several blocks; its snippet holds them one after another in table
            // order.
            for (const changer::BlockSpec& spec : tool.spliced.blocks)
                if (spec.group == g) snippet += block(spec, option.label);
            writeText(folder / option.snippet, snippet);
        }
    }
}

// Returns the program's exit code, or -1 if it had to be ended. With `output` its standard output
// is appended there; with null no handles are inherited.
int runProgram(const std::string& exe, const std::string& arguments, const fs::path& folder, std::string* output) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (output && !CreatePipe(&readEnd, &writeEnd, &inherit, 0)) throw std::runtime_error("no pipe");
    // The pipe was made with both ends inheritable, but the child needs only the write end.
    if (readEnd) SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (output) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION process = {};
    if (!startProgram(exe, "\"" + exe + "\" " + arguments, output != nullptr, folder, startup, process))
        throw std::runtime_error("cannot start " + exe + " (error " + std::to_string(GetLastError()) + ")");
    // The child has its own copy now. If this one stayed open, ReadFile would never see the pipe
    // end and the loop below would hang.
    if (writeEnd) CloseHandle(writeEnd);
    if (output) {
        // Reading comes before waiting, since a child that fills the pipe blocks until someone
        // empties it. The 60 seconds below therefore start only once its output has ended.
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) output->append(buffer, n);
        CloseHandle(readEnd);
    }
    DWORD code = static_cast<DWORD>(-1);
    // On a timeout `code` keeps its -1; the 99 is not read back.
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
    else GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

HWND viewOf(const ToolWindow& window) { return window.control(changer::toolwindow::kViewId); }

// GetDlgItem asks the server for each child in turn, since the window is another process's: over
// a thousand controls a layout check spent 15 s in it. One pass over the children is kept while
// what it found still answers to its id.
HWND viewControl(const ToolWindow& window, int id) {
    static HWND cachedView = nullptr;
    static std::unordered_map<int, HWND> byId;
    const HWND view = viewOf(window);
    // A kept handle may belong to a control destroyed since, so its parent and id are checked
    // again before it is used.
    const auto stillThere = [&](auto found) {
        return found != byId.end() && GetParent(found->second) == view && GetDlgCtrlID(found->second) == id;
    };
    // Ids repeat from one window to the next, so a different view counts as a miss.
    auto found = view == cachedView ? byId.find(id) : byId.end();
    if (!stillThere(found)) {
        cachedView = view;
        byId.clear();
        for (HWND child = GetWindow(view, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            byId.emplace(GetDlgCtrlID(child), child);  // the first of an id, as GetDlgItem
        // The fresh pass also finds controls made since the last one; only an id still missing
        // after it is an error.
        found = byId.find(id);
        if (!stillThere(found)) throw std::runtime_error("no control with id " + std::to_string(id) + " among the groups");
    }
    return found->second;
}

}  // namespace window_test

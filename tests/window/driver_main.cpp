// window_driver.exe: runs the window tests (GoogleTest), or works with scripts/window-tests and
// scripts/demo on what only real input and real eyes show:
//   --mouse TOOL [ADDON COLOURS]
//       says where to click ("click X Y", screen coordinates) to choose in every group and
//       install, checks after each step what the clicks did, says "end" and exits 0 if all was
//       right. Works on a copy of ADDON, whose pictures' main colours COLOURS lists as
//       "<table path> <r> <g> <b>" lines, or else on the test add-on.
//   --show TOOL FOLDER
//       starts the tool in FOLDER, says "ready X Y WIDTH HEIGHT" (its window on screen), waits
//       for a line, chooses in every group, says "ready ..." again, waits for a line, closes
//       it and says "end"
//   --install TOOL FOLDER VALUE...
//       starts the tool in FOLDER, says "ready ..." and waits for a line; chooses VALUE (one per
//       group, 1 = its first option) in every group, says "ready ..." and waits; presses install,
//       says "ready ..." (the window and its message box) and waits; answers the box, says its
//       text, the tool's exit code and "end"; exits 0 if it was the success box and the tool
//       exited with 0
//   --addon FOLDER
//       writes the test add-on into FOLDER
//   --start-times ROUNDS
//       how soon changerwindow shows a 32-group tool's window, against an empty window program
#include "addon.h"
#include "layout.h"
#include "start_times.h"
#include "tool_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

namespace window_test {
namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void sayClick(POINT screen) { say("click " + std::to_string(screen.x) + " " + std::to_string(screen.y)); }

std::map<std::string, COLORREF> readColours(const fs::path& file) {
    std::map<std::string, COLORREF> colours;
    std::ifstream in(file);
    std::string path;
    int r, g, b;
    while (in >> path >> r >> g >> b) colours[path] = RGB(r, g, b);
    if (colours.empty()) throw std::runtime_error("no colours in " + file.string());
    return colours;
}

// A picture file's size, from its BMP header.
SIZE pictureSize(const fs::path& file) {
    const std::string bytes = readFile(file);
    if (bytes.size() < 26 || bytes.compare(0, 2, "BM") != 0) throw std::runtime_error("no BMP: " + file.string());
    auto int32 = [&](std::size_t at) {
        std::int32_t value;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    };
    return {int32(18), std::abs(int32(22))};
}

// The colour most visible pixels of a group's picture show, as the window has it on screen.
COLORREF mainColour(const ToolWindow::Capture& shown, const changer::Tool& tool, std::size_t group, SIZE picture) {
    const RECT panel = panelRect(tool.groups[group]);
    const RECT area{panel.left, panel.top, panel.left + std::min<int>(picture.cx, changer::kPanelWidth),
                    panel.top + std::min<int>(picture.cy, changer::kPanelHeight)};
    const std::vector<ControlLayout> controls = controlLayouts(tool);
    std::map<COLORREF, int> counts;
    for (int y = area.top; y < area.bottom && y < shown.height; ++y) {
        for (int x = area.left; x < area.right && x < shown.width; ++x) {
            bool covered = false;
            for (std::size_t later = group + 1; later < tool.groups.size() && !covered; ++later)
                covered = contains(panelRect(tool.groups[later]), {x, y});
            for (const ControlLayout& control : controls) covered = covered || contains(control.rect, {x, y});
            if (!covered) ++counts[shown.at(x, y)];
        }
    }
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? CLR_INVALID : most->first;
}

int mouseRun(const ToolCase& tc, const fs::path& source, const fs::path& coloursFile) {
    const changer::Tool& tool = *tc.tool;
    ScratchFolder scratch(std::string("mouse-") + tc.name);
    const fs::path addon = scratch.path() / "addon", twin = scratch.path() / "twin";
    std::map<std::string, COLORREF> colours = pictureColours();
    if (source.empty()) {
        writeAddon(addon);
    } else {
        copyFolder(source, addon);
        colours = readColours(coloursFile);
    }
    copyFolder(addon, twin);
    ToolWindow window(tc, addon);
    const POINT origin = window.clientToScreen({0, 0});
    say("client origin " + std::to_string(origin.x) + " " + std::to_string(origin.y));

    int failures = 0;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) ++failures;
        say(std::string(ok ? "ok: " : "FAILED: ") + what);
    };
    auto waitFor = [](auto condition) {
        for (DWORD start = GetTickCount(); !condition(); Sleep(20))
            if (GetTickCount() - start > kPatience) return false;
        return true;
    };

    const std::vector<int> chosen = choices(tool, Pattern::Mixed);
    for (std::size_t g = 0; g < tool.groups.size(); ++g)
        sayClick(window.clientToScreen(centre(toRect(tool.groups[g].options[chosen[g] - 1].radio))));
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        const changer::Option& option = tool.groups[g].options[chosen[g] - 1];
        const std::string what = std::string(tool.groups[g].label) + " / " + option.label;
        check(waitFor([&] { return window.checked(option.controlId); }), what + " is checked");
        const SIZE size = pictureSize(addon / option.preview);
        COLORREF seen = CLR_INVALID;
        const bool shows =
            waitFor([&] { return (seen = mainColour(window.capture(), tool, g, size)) == colours.at(option.preview); });
        check(shows, what + " shows " + option.preview + " (" + hex(seen) + ")");
    }

    sayClick(window.clientToScreen(centre(toRect(tool.window.button))));
    const Box box = window.waitForBox();
    check(box.text == tool.window.success, "the success box says \"" + box.text + "\"");
    check(box.icon == Icon::Information, std::string("its icon is ") + iconName(box.icon));
    RECT okButton;
    GetWindowRect(GetDlgItem(box.hwnd, IDOK), &okButton);
    sayClick(centre(okButton));
    const std::optional<DWORD> exitCode = window.waitForExit();
    check(exitCode == std::optional<DWORD>(0),
          "exit code " + (exitCode ? std::to_string(*exitCode) : std::string("none: still running")));
    check(installIn(tc, twin, chosen).ok(), "the same install run directly succeeds");
    check(differences(snapshot(twin), snapshot(addon)).empty(), "the folder is as that install leaves it");
    say("end");
    return failures == 0 ? 0 : 1;
}

// Says where the window, and its message box if one is given, are on screen, once what was
// sent to the window has been handled and painted, then waits for a line.
void sayReady(const ToolWindow& window, HWND box = nullptr) {
    window.boxShown();  // the window has handled what came before once it answers this
    Sleep(300);         // and the paint has reached the screen
    RECT r, boxRect;
    GetWindowRect(window.main(), &r);
    if (box && GetWindowRect(box, &boxRect)) UnionRect(&r, &r, &boxRect);
    say("ready " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right - r.left) +
        " " + std::to_string(r.bottom - r.top));
    std::string line;
    std::getline(std::cin, line);
}

int showRun(const ToolCase& tc, const fs::path& folder) {
    ToolWindow window(tc, folder);
    sayReady(window);
    const std::vector<int> chosen = choices(*tc.tool, Pattern::Mixed);
    for (std::size_t g = 0; g < chosen.size(); ++g) window.choose(controlId(*tc.tool, g, chosen[g]));
    sayReady(window);
    window.closeFromTitleBar();
    const bool closed = window.waitForExit() == std::optional<DWORD>(0);
    say("end");
    return closed ? 0 : 1;
}

int installRun(const ToolCase& tc, const fs::path& folder, const std::vector<int>& chosen) {
    const changer::Tool& tool = *tc.tool;
    if (chosen.size() != tool.groups.size())
        throw std::invalid_argument(std::to_string(tool.groups.size()) + " values needed, one per group");
    for (std::size_t g = 0; g < chosen.size(); ++g)
        if (chosen[g] < 1 || chosen[g] > static_cast<int>(tool.groups[g].options.size()))
            throw std::invalid_argument(std::string("no option ") + std::to_string(chosen[g]) + " in " + tool.groups[g].label);
    ToolWindow window(tc, folder);
    sayReady(window);
    for (std::size_t g = 0; g < chosen.size(); ++g) window.choose(controlId(tool, g, chosen[g]));
    sayReady(window);
    window.pressInstall();
    const Box box = window.waitForBox();
    sayReady(window, box.hwnd);
    window.answer(box);
    const std::optional<DWORD> exitCode = window.waitForExit();
    say("message box: " + box.text);
    say("exit code: " + (exitCode ? std::to_string(*exitCode) : std::string("none, still running")));
    say("end");
    return box.text == tool.window.success && exitCode == std::optional<DWORD>(0) ? 0 : 1;
}

}  // namespace
}  // namespace window_test

int main(int argc, char** argv) {
    using namespace window_test;
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "--mouse" && argc == 3) return mouseRun(toolCase(argv[2]), {}, {});
        if (mode == "--mouse" && argc == 5) return mouseRun(toolCase(argv[2]), argv[3], argv[4]);
        if (mode == "--show" && argc == 4) return showRun(toolCase(argv[2]), argv[3]);
        if (mode == "--install" && argc >= 4) {
            std::vector<int> chosen;
            for (int i = 4; i < argc; ++i) chosen.push_back(std::atoi(argv[i]));
            return installRun(toolCase(argv[2]), argv[3], chosen);
        }
        if (mode == "--start-times" && argc == 3) return startTimesRun(std::max(1, std::atoi(argv[2])));
        if (mode == "--addon" && argc == 3) {
            writeAddon(argv[2]);
            return 0;
        }
    } catch (const std::exception& e) {
        say(std::string("FAILED: ") + e.what());
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

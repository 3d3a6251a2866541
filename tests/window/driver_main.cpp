// window_driver.exe: runs the window tests (GoogleTest), or works with scripts/window-tests on
// what only real input shows:
//   --mouse TOOL         says where to click (lines "click X Y" in screen coordinates) for a whole
//                        install, checks what the clicks did, and exits 0 if all was right
//   --show TOOL FOLDER   starts the tool in FOLDER, says "ready", waits for a line, makes a choice
//                        in every group, says "ready", waits for a line, and closes it
//   --addon FOLDER       writes the test add-on into FOLDER
#include "addon.h"
#include "layout.h"
#include "tool_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace window_test {
namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void sayClick(POINT screen) { say("click " + std::to_string(screen.x) + " " + std::to_string(screen.y)); }

int mouseRun(const ToolCase& tc) {
    const changer::Tool& tool = *tc.tool;
    ScratchFolder scratch(std::string("mouse-") + tc.name);
    const fs::path addon = scratch.path() / "addon", twin = scratch.path() / "twin";
    writeAddon(addon);
    copyFolder(addon, twin);
    ToolWindow window(tc, addon);
    const POINT origin = window.clientToScreen({0, 0});
    say("client origin " + std::to_string(origin.x) + " " + std::to_string(origin.y));

    const std::vector<int> felni = choices(tool, Pattern::Mixed);
    for (std::size_t g = 0; g < tool.groups.size(); ++g)
        sayClick(window.clientToScreen(centre(toRect(tool.groups[g].options[felni[g] - 1].radio))));
    sayClick(window.clientToScreen(centre(toRect(tool.window.button))));

    int failures = 0;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) ++failures;
        say(std::string(ok ? "ok: " : "FAILED: ") + what);
    };
    const Box box = window.waitForBox();
    check(box.text == tool.window.success, "the success box says \"" + box.text + "\"");
    check(box.icon == Icon::Information, std::string("its icon is ") + iconName(box.icon));
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        const changer::Option& option = tool.groups[g].options[felni[g] - 1];
        check(window.checked(option.controlId), std::string(tool.groups[g].label) + " / " + option.label + " is checked");
    }
    RECT okButton;
    GetWindowRect(GetDlgItem(box.hwnd, IDOK), &okButton);
    sayClick(centre(okButton));
    const std::optional<DWORD> exitCode = window.waitForExit();
    check(exitCode == std::optional<DWORD>(0),
          "exit code " + (exitCode ? std::to_string(*exitCode) : std::string("none: still running")));
    installIn(tc, twin, felni);
    check(differences(snapshot(twin), snapshot(addon)).empty(), "the folder is as the install leaves it");
    say("end");
    return failures == 0 ? 0 : 1;
}

int showRun(const ToolCase& tc, const fs::path& folder) {
    ToolWindow window(tc, folder);
    std::string line;
    say("ready");
    std::getline(std::cin, line);
    const std::vector<int> felni = choices(*tc.tool, Pattern::Mixed);
    for (std::size_t g = 0; g < felni.size(); ++g) window.choose(controlId(*tc.tool, g, felni[g]));
    window.boxShown();  // the clicks are handled once the window answers this
    say("ready");
    std::getline(std::cin, line);
    window.closeFromTitleBar();
    return window.waitForExit() == std::optional<DWORD>(0) ? 0 : 1;
}

}  // namespace
}  // namespace window_test

int main(int argc, char** argv) {
    using namespace window_test;
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "--mouse" && argc == 3) return mouseRun(toolCase(argv[2]));
        if (mode == "--show" && argc == 4) return showRun(toolCase(argv[2]), argv[3]);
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

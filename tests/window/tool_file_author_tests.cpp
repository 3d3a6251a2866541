// The path an author takes from an add-on folder to a release, as docs/tool-file.md tells it
// ("From your add-on to a release"): `changer init` on the folder, the author's edits (labels in
// two languages, a description, the version), `check`, `pack --check`, and the player's side: the
// zip unzipped into a fresh folder, an install by keyboard in the window it holds, and the same
// install by changer in a second copy giving the same files.
#include "addon.h"
#include "controlids.h"
#include "tool_file_addon.h"
#include "tool_file_driving.h"
#include "tool_window.h"
#include "toolfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace window_test {
namespace {

using namespace changer::toolwindow;

void write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// An add-on as an author has it before any tool file: the settings file at the top, a folder of
// snippets per group with a picture beside each, and a picture to show before a choice.
void writeAuthorsAddon(const fs::path& folder) {
    write(folder / "Truck.ini", "; truck\r\n[Truck]\r\n; ---- cab ----\r\ncab=original\r\nglow=0\r\n; ---- horn ----\r\nhorn=original\r\n[End]\r\n");
    const struct { const char* group; const char* option; COLORREF colour; } options[] = {
        {"cab", "off", RGB(200, 60, 60)}, {"cab", "amber", RGB(230, 160, 40)},
        {"horn", "air", RGB(60, 120, 200)}, {"horn", "electric", RGB(80, 180, 90)}};
    for (const auto& o : options) {
        const fs::path dir = folder / "truck" / o.group;
        const std::string marker = std::string("; ---- ") + o.group + " ----\r\n";
        // The cab's snippets hold a line more than the settings file's block: init measures it.
        write(dir / (std::string(o.option) + ".txt"),
              marker + o.group + "=" + o.option + "\r\n" + (std::string(o.group) == "cab" ? "glow=1\r\n" : ""));
        writePicture(dir / (std::string(o.option) + ".bmp"), 80, 60, o.colour);
    }
    writePicture(folder / "truck" / "choose.bmp", 80, 60, RGB(128, 128, 128));
}

void replace(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("init wrote no '" + from + "':\n" + text);
    text.replace(at, from.size(), to);
}

TEST(ToolFileAuthor, FromInitToAReleaseThatInstallsByKeyboardAsChangerDoes) {
    ScratchFolder author("author"), player("author-player"), twin("author-twin");
    writeAuthorsAddon(author.path());

    std::string toml;
    ASSERT_EQ(runProgram(kChangerExe, "init", author.path(), &toml), 0) << toml;
    toml.erase(std::remove(toml.begin(), toml.end(), '\r'), toml.end());  // a console's line ends
    EXPECT_TRUE(contains(toml, "marker = \"; ---- cab ----\"\nlines = 3\n")) << toml;
    // The author's edits: the tool's name, the texts in English and German, a description, the
    // add-on's version. (init names the tool after the folder.)
    const std::size_t name = toml.find("name = \""), end = toml.find("\nbutton = ");
    ASSERT_TRUE(name != std::string::npos && end != std::string::npos) << toml;
    toml.replace(name, end - name, "name = \"truck\"\nversion = \"0.9\"\ntitle = { en = \"Truck Changer\", de = \"Lkw-Umbau\" }");
    replace(toml, "label = \"Amber\"", "label = { en = \"Amber\", de = \"Bernstein\" }\ndescription = \"Warm light on the roof\"");
    replace(toml, "label = \"Cab\"", "label = { en = \"Cab Lights\", de = \"Kabinenlicht\" }");
    write(author.path() / "truck.toml", toml);

    std::string said;
    EXPECT_EQ(runProgram(kChangerExe, "--tool truck.toml check", author.path(), &said), 0) << said;
    EXPECT_TRUE(contains(said, "no problems")) << said;
    ASSERT_EQ(packAndUnzip(author.path(), {player.path(), twin.path()}), "");

    // The player's side: the window the zip holds, by keyboard.
    changer::ToolFileError error;
    const auto tool = changer::readToolText(toml, "truck.toml", error);
    ASSERT_TRUE(tool) << error.text();
    changer::Tool windowTool = *tool;
    windowTool.window.className = "ChangerToolWindow";
    const ToolCase packed{"truck", &windowTool, (player.path() / "truck.exe").string(), {}};
    ToolWindow window(packed, player.path());
    waitUntilIdle(window);
    char title[256] = "";
    GetWindowTextA(window.main(), title, sizeof title);
    EXPECT_STREQ(title, "Truck Changer, version 0.9");
    pressKey(window, VK_SPACE);  // cab: its first option, amber (init sorts them by name)
    pressKey(window, VK_TAB);
    pressKey(window, VK_SPACE);  // horn: first, then second
    pressKey(window, VK_DOWN);
    const std::vector<int> chosen{1, 2};
    EXPECT_EQ(checkedValues(window, *tool), chosen);
    pressKey(window, VK_RETURN);
    confirmInstall(window, *tool);
    EXPECT_EQ(runProgram(kChangerExe, "--tool truck.toml truck cab=amber horn=electric", twin.path()), 0);
    EXPECT_EQ(differences(snapshot(twin.path()), snapshot(player.path())), std::vector<std::string>{});
    std::ifstream settings(player.path() / "Truck.ini", std::ios::binary);
    const std::string installed((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(contains(installed, "cab=amber\r\nglow=1\r\n; ---- horn ----\r\nhorn=electric\r\n")) << installed;
}

}  // namespace
}  // namespace window_test

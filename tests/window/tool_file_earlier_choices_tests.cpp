// The window a tool file makes after the add-on changed from outside (its author's update
// unzipped over it, a block edited by hand): it starts with the player's earlier choices, says
// so, and installs them only after its preview, as `changer reinstall` would.
#include "addon.h"
#include "controlids.h"
#include "tool_file_addon.h"
#include "tool_file_driving.h"
#include "tool_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace window_test {
namespace {

using namespace changer::toolwindow;

const ToolShape kEarlierShape{"earlier", 3, 3, LabelKind::Short, 80, 60};

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

enum class Change {
    None,           // the files as the last install left them
    Update,         // the author's next version: every block as shipped, and a line more
    BlockEdited,    // the second group's block edited by hand to hold its first option
    OptionDropped,  // an update whose tool no longer has any third option
};

// The change made in `folder`; the tool its tool file describes then, where the change gives a
// new one.
std::unique_ptr<GeneratedTool> change(const fs::path& folder, Change what) {
    const fs::path settings = folder / "Truck.ini";
    switch (what) {
    case Change::None: break;
    case Change::Update: {
        auto updated = writeToolAddon(folder, kEarlierShape);
        writeAll(settings, readAll(settings) + "; version 2\r\n");
        return updated;
    }
    case Change::BlockEdited: {
        std::string text = readAll(settings);
        for (const char* line : {"g1.a=", "g1.b="}) {
            const std::size_t at = text.find(line);
            if (at == std::string::npos) throw std::runtime_error("no block g1 in Truck.ini");
            text.replace(at, text.find("\r\n", at) - at, std::string(line) + "o0");
        }
        writeAll(settings, text);
        break;
    }
    case Change::OptionDropped: {
        ToolShape fewer = kEarlierShape;
        fewer.options = 2;
        return writeToolAddon(folder, fewer);
    }
    }
    return nullptr;
}

struct EarlierCase {
    const char* name;
    Change change;
    std::vector<std::string> said;      // lines of the box at the start; none: no box
    std::vector<int> checked;           // what the window starts with
    std::vector<std::pair<std::size_t, std::size_t>> clicks;  // the player's, group and option from 0
    std::vector<std::string> changes;   // the groups the preview lists
    const char* twin;                   // changer's command for the same result, after "--tool truck.toml"
};

void PrintTo(const EarlierCase& c, std::ostream* out) { *out << c.name; }

class ToolFileEarlierChoices : public ::testing::TestWithParam<EarlierCase> {};

// Installed "2 3 1" by changer, then changed; the window's install writes what changer's does
// in a twin folder changed alike, and nothing before the player agrees to its preview.
TEST_P(ToolFileEarlierChoices, AreChosenAgainSaidAndInstalledAfterThePreview) {
    const EarlierCase& c = GetParam();
    ScratchFolder folder("earlier"), twin("earlier-twin");
    auto generated = writeTwinAddons(folder.path(), twin.path(), kEarlierShape, {"2 3 1"});
    change(twin.path(), c.change);
    if (auto updated = change(folder.path(), c.change)) generated = std::move(updated);
    ToolWindow window(generated->toolCase, folder.path());
    if (!c.said.empty()) {
        const Box atStart = window.waitForBox();
        EXPECT_EQ(atStart.icon, Icon::Information);
        for (const std::string& line : c.said) EXPECT_TRUE(contains(atStart.text, line)) << line << " in " << atStart.text;
        EXPECT_EQ(missingGlyphs(atStart.text), L"");
        window.answer(atStart);
    }
    waitUntilIdle(window);
    EXPECT_FALSE(window.boxShown()) << "a box at the start where there is nothing to offer again";
    EXPECT_EQ(checkedValues(window, *generated->tool), c.checked);
    for (const auto& [group, option] : c.clicks)
        SendMessageW(viewControl(window, radioId(group, option)), BM_CLICK, 0, 0);

    // Cancelled, the preview writes nothing.
    const Snapshot before = snapshot(folder.path());
    PostMessageW(window.control(kInstallId), BM_CLICK, 0, 0);
    Box question = window.waitForBox();
    PostMessageW(question.hwnd, WM_COMMAND, IDCANCEL, 0);
    for (DWORD start = GetTickCount(); window.boxShown() && GetTickCount() - start < kPatience;) Sleep(10);
    EXPECT_EQ(differences(before, snapshot(folder.path())), std::vector<std::string>{}) << question.text;

    PostMessageW(window.control(kInstallId), BM_CLICK, 0, 0);
    question = window.waitForBox();
    const std::string listed = changesListed(question.text);
    for (std::size_t g = 0; g < generated->tool->groups.size(); ++g) {
        const std::string label = generated->tool->groups[g].label;
        const bool expected = std::find(c.changes.begin(), c.changes.end(), label) != c.changes.end();
        EXPECT_EQ(contains(listed, label + ":"), expected) << label << " in " << question.text;
    }
    window.answer(question);
    const Box done = window.waitForBox();
    EXPECT_EQ(done.text.rfind(generated->tool->window.success, 0), 0u) << done.text;
    window.answer(done);
    EXPECT_EQ(window.waitForExit(), std::optional<DWORD>(0));
    EXPECT_EQ(runProgram(kChangerExe, std::string("--tool truck.toml ") + c.twin, twin.path()), 0);
    EXPECT_EQ(differences(snapshot(twin.path()), snapshot(folder.path())), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ToolFileEarlierChoices,
    ::testing::Values(
        EarlierCase{"NothingChangedFromOutsideOffersNothing", Change::None, {}, {2, 3, 1}, {{0, 0}}, {"Group 1"},
                    "truck g0=o0"},
        EarlierCase{"AnUpdateGetsEveryEarlierChoiceAgain", Change::Update,
                    {"changed since the last install", "Group 1: Option 2 (its block holds no option now)",
                     "Group 2: Option 3 (its block holds no option now)", "Group 3: Option 1 (its block holds no option now)",
                     "Nothing is written until you press \"Install\""},
                    {2, 3, 1}, {}, {"Group 1", "Group 2", "Group 3"}, "reinstall"},
        EarlierCase{"ABlockEditedByHandGetsItsEarlierChoiceAgain", Change::BlockEdited,
                    {"Group 2: Option 3 (its block holds Option 1 now)"}, {2, 3, 1}, {}, {"Group 2"}, "reinstall"},
        EarlierCase{"AnOptionTheUpdateDroppedIsNamedAndLeftToThePlayer", Change::OptionDropped,
                    {"Group 1: Option 2 (its block holds no option now)", "Group 3: Option 1 (its block holds no option now)",
                     "No longer an option, so these groups start from what their blocks hold:\n    Group 2: o2"},
                    {2, 0, 1}, {{1, 0}}, {"Group 1", "Group 2", "Group 3"}, "truck 2 1 1"}),
    [](const ::testing::TestParamInfo<EarlierCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace window_test

// Built-in tools of add-ons of their own: in one add-on's folder status and check read and
// report that add-on's tools; another add-on's files are not missing from it. The tests' own
// tool (sound.toml, with a settings file of its own) is built in here beside the program's
// (soundBuiltIn); wrong_folder_test says the line for a folder that holds none of them.
#include "fixture.h"
#include "test_tools.h"
#include "tools.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace changer::separate_addons_test {
namespace {

namespace fs = std::filesystem;
using testing_support::AddonFolder;
using testing_support::RunResult;
using testing_support::runIn;
using testing_support::soundBuiltIn;
using testing_support::soundTool;

using Tools = std::vector<const Tool*>;

// The tools of one add-on: those of the run that splice `tool`'s settings file.
Tools addonOf(const Tool& tool) {
    Tools tools;
    for (const Tool* other : soundBuiltIn().tools)
        if (std::string(other->spliced.file) == tool.spliced.file) tools.push_back(other);
    return tools;
}

Tools firstAddon() { return addonOf(*kAllTools[0]); }
Tools soundAddon() { return addonOf(soundTool()); }
Tools everyAddon() { return soundBuiltIn().tools; }

// Every group's last option: none is the fixture's "original" block.
std::vector<int> lastOptions(const Tool& tool) {
    std::vector<int> choices;
    for (const Group& group : tool.groups) choices.push_back(static_cast<int>(group.options.size()));
    return choices;
}

std::vector<std::string> installArgs(const Tool& tool, const std::vector<int>& choices) {
    std::vector<std::string> args{tool.name};
    for (int value : choices) args.push_back(std::to_string(value));
    return args;
}

// A row as "tool item values ...": then a group's state, or the secondary file's variants.
std::string rowText(const nlohmann::json& row) {
    std::string text = row.at("tool").get<std::string>() + " " + row.at("item").get<std::string>() + " " +
                       row.at("values").dump();
    if (!row.contains("variants")) return text + " " + row.at("state").get<std::string>();
    for (const nlohmann::json& variant : row.at("variants")) text += " " + variant.at("file").get<std::string>();
    return text;
}

struct AddonsCase {
    const char* name;
    Tools (*here)();  // the tools whose add-on the folder holds
    bool soundSettingsLost = false;  // the tests' own tool's settings file removed after the installs
};

void PrintTo(const AddonsCase& c, std::ostream* os) { *os << c.name; }

class SeparateAddons : public testing::TestWithParam<AddonsCase> {};

// Right after an install of each tool here, status reads every choice back and check finds
// nothing; another add-on's files are not missing from this one, and a settings file lost
// leaves only its own tools' rows missing.
TEST_P(SeparateAddons, StatusAndCheckReportTheToolsWhoseAddonIsHere) {
    const AddonsCase& c = GetParam();
    const Tools here = c.here();
    AddonFolder folder;
    folder.writeAddon(here);
    folder.writePictures(here);
    // The fixture holds exactly the files the tables of these tools name.
    const std::string files = std::to_string(folder.snapshot().size());

    std::vector<std::string> expected;
    const std::string lost = c.soundSettingsLost ? soundTool().spliced.file : "";
    for (const Tool* tool : here) {
        const std::vector<int> choices = lastOptions(*tool);
        const RunResult install = runIn(installArgs(*tool, choices), soundBuiltIn());
        ASSERT_EQ(install.status, 0) << install.err;
        const bool missing = tool->spliced.file == lost;
        for (std::size_t g = 0; g < tool->groups.size(); ++g) {
            const Group& group = tool->groups[g];
            expected.push_back(std::string(tool->name) + " " + group.key +
                               (missing ? " [] missing"
                                        : " [" + std::to_string(choices[g]) + "] " + group.options[choices[g] - 1].label));
        }
        if (tool->wholeFile)
            expected.push_back(std::string(tool->name) + " secondary file [] " +
                               chosenVariant(*tool->wholeFile, choices.data())->file);
    }
    // Its backup is left: the folder is still that add-on's.
    if (!lost.empty()) folder.remove(lost);
    const std::string problems = lost.empty() ? "" : lost + ": not found\n";

    const RunResult status = runIn({"status", "--json"}, soundBuiltIn());
    EXPECT_EQ(status.status, lost.empty() ? 0 : 1);
    EXPECT_EQ(status.err, problems.empty() ? "" : "changer: " + problems);
    const nlohmann::json document = nlohmann::json::parse(status.out);
    std::vector<std::string> rows;
    for (const nlohmann::json& row : document.at("rows")) rows.push_back(rowText(row));
    EXPECT_EQ(rows, expected);

    const RunResult check = runIn({"check"}, soundBuiltIn());
    EXPECT_EQ(check.status, lost.empty() ? 0 : 1);
    EXPECT_EQ(check.out, problems + (lost.empty() ? "no problems, " : "1 problem, ") + files + " files checked\n");
}

INSTANTIATE_TEST_SUITE_P(Folders, SeparateAddons,
                         testing::Values(AddonsCase{"TheProgramsFirstAddon", firstAddon},
                                         AddonsCase{"TheTestsOwnAddon", soundAddon},
                                         AddonsCase{"EveryAddon", everyAddon},
                                         AddonsCase{"ASettingsFileLostBesideAnotherAddon", everyAddon, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The install refuses to write through a second name of another tool's file, of an add-on
// here or not: check, looking at this add-on, says the same.
TEST(SeparateAddons, CheckKnowsTheFilesOfEveryToolAsTheInstallDoes) {
    const Tools here = firstAddon();
    const Tool& tool = *here.front();
    const char* snippet = soundTool().groups[0].options[0].snippet;
    AddonFolder folder;
    folder.writeAddon(here);
    folder.writePictures(here);
    folder.write(snippet, "; a file of another add-on's tool\n");
    fs::create_hard_link(testing_support::hostFile(snippet), testing_support::hostFile(tool.spliced.backup));
    const std::string refusal =
        std::string(tool.spliced.backup) + ": cannot be written (it is the same file as " + snippet + ")\n";

    const RunResult install = runIn(installArgs(tool, lastOptions(tool)), soundBuiltIn());
    EXPECT_EQ(install.status, 1);
    EXPECT_NE(install.err.find("changer: " + refusal), std::string::npos) << install.err;
    const RunResult check = runIn({"check"}, soundBuiltIn());
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out.rfind(refusal, 0), 0u) << check.out;
}

}  // namespace
}  // namespace changer::separate_addons_test

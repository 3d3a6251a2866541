// `changer init` on an add-on made for a tool: the tool file it writes finds that tool's blocks
// with their markers and lines, each group's snippets and pictures, reads back, passes check and
// installs as the tool itself does.
#include "fixture.h"
#include "run_in.h"
#include "test_tools.h"
#include "toolfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace changer::init_test {
namespace {

using testing_support::AddonFolder;
using testing_support::runIn;

const Tool& sound() { return testing_support::soundTool(); }

// The group of `tool` whose options bring these snippets.
const Group* groupWith(const Tool& tool, const std::set<std::string>& snippets) {
    for (const Group& group : tool.groups) {
        std::set<std::string> own;
        for (const Option& option : group.options) own.insert(option.snippet);
        if (own == snippets) return &group;
    }
    return nullptr;
}

TEST(Init, FindsTheBlocksSnippetsAndPicturesOfTheAddon) {
    AddonFolder folder;
    folder.writeAddon({&sound()});
    folder.writePictures({&sound()});
    const testing_support::RunResult init = runIn({"init"});
    ASSERT_EQ(init.status, 0) << init.err;
    ToolFileError error;
    const std::shared_ptr<const Tool> found = readToolText(init.out, "init.toml", error);
    ASSERT_TRUE(found) << error.text();

    EXPECT_EQ(std::string(found->spliced.file), sound().spliced.file);
    ASSERT_EQ(found->groups.size(), sound().groups.size());
    for (const Group& group : found->groups) {
        std::set<std::string> snippets;
        for (const Option& option : group.options) snippets.insert(option.snippet);
        const Group* same = groupWith(sound(), snippets);
        ASSERT_TRUE(same) << group.key;
        for (const Option& option : group.options)
            for (const Option& other : same->options)
                if (std::string(option.snippet) == other.snippet) {
                    EXPECT_EQ(std::string(option.preview), other.preview);
                }
        EXPECT_EQ(std::string(group.placeholder), same->placeholder);
    }
    // Each block with its marker and lines, filled by the group of the same snippets.
    const auto blocksOf = [](const Tool& tool) {
        std::set<std::tuple<std::string, std::size_t, std::set<std::string>>> blocks;
        for (const BlockSpec& block : tool.spliced.blocks) {
            std::set<std::string> snippets;
            for (const Option& option : tool.groups[block.group].options) snippets.insert(option.snippet);
            blocks.insert({block.marker, block.length, snippets});
        }
        return blocks;
    };
    EXPECT_EQ(blocksOf(*found), blocksOf(sound()));

    std::ofstream("init.toml", std::ios::binary) << init.out;
    const testing_support::RunResult check = runIn({"--tool", "init.toml", "check"});
    EXPECT_EQ(check.status, 0) << check.out;
}

#ifndef _WIN32
// What a link leads to may lie outside the add-on: init reads none of it.
TEST(Init, FollowsNoLink) {
    AddonFolder folder;
    folder.writeAddon({&sound()});
    folder.writePictures({&sound()});
    const std::filesystem::path outside = folder.path().parent_path() / (folder.path().filename().string() + "-outside");
    std::filesystem::create_directories(outside / "lamps");
    for (const char* name : {"a.txt", "b.txt"}) std::ofstream(outside / "lamps" / name) << "; ---- horn ----\nlamp\n";
    std::filesystem::create_directory_symlink(outside / "lamps", "lamps");
    const testing_support::RunResult init = runIn({"init"});
    std::filesystem::remove_all(outside);
    ASSERT_EQ(init.status, 0) << init.err;
    EXPECT_EQ(init.out.find("lamps"), std::string::npos) << init.out;
}
#endif

TEST(Init, SaysSoWhereNoSnippetFillsABlock) {
    AddonFolder folder;
    folder.write("Car.ini", "[Car]\nspeed=1\n");
    folder.write("notes\\a.txt", "one\n");
    const testing_support::RunResult init = runIn({"init"});
    EXPECT_EQ(init.status, 1);
    EXPECT_EQ(init.out, "");
    EXPECT_NE(init.err.find("no file in this folder has a line that every snippet"), std::string::npos) << init.err;
}

}  // namespace
}  // namespace changer::init_test

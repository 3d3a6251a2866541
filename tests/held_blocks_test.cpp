// Which groups' blocks held none of their options when an install replaced them: the install's
// pass over the settings file tells most of it, and the file is read again only where the pass
// cannot. Either way the install says what a full read of the file before it would say.
#include "blockmatch.h"
#include "fixture.h"
#include "install.h"
#include "parts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace changer::held_blocks_test {
namespace {

using testing_support::AddonFolder;
using testing_support::fixtureBlock;

const BlockSpec& blockOf(std::size_t group) {
    for (const BlockSpec& block : kPartsChanger.spliced.blocks)
        if (block.group == group) return block;
    throw std::logic_error("no block");
}

// Where line `line` of `group`'s block (its marker is line 0) starts in `text`, CR LF ends.
std::size_t lineStart(const std::string& text, std::size_t group, std::size_t line) {
    std::size_t at = text.find(std::string(blockOf(group).marker) + "\r\n");
    for (std::size_t i = 0; i < line; ++i) at = text.find("\r\n", at) + 2;
    return at;
}

void replaceLine(std::string& text, std::size_t group, std::size_t line, const std::string& by) {
    const std::size_t at = lineStart(text, group, line);
    text.replace(at, text.find("\r\n", at) - at, by);
}

struct HeldCase {
    const char* name;
    std::vector<int> first;  // the install that leaves every block holding an option
    // What happens to the folder between the two installs.
    std::function<void(AddonFolder&, std::string& settings)> between;
    std::vector<std::string> unmatched;  // the groups the second install says held no option
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

const std::size_t kWingLength = blockOf(kTopWingGroup).length;

const HeldCase kCases[] = {
    {"EveryBlockHoldsAnotherOption", std::vector<int>(8, 1), [](AddonFolder&, std::string&) {}, {}},
    {"SomeBlocksHoldTheChosenOption", {2, 1, 2, 1, 2, 1, 2, 1}, [](AddonFolder&, std::string&) {}, {}},
    {"TheLastLineOfABlockChanged", std::vector<int>(8, 1),
     [](AddonFolder&, std::string& text) { replaceLine(text, kTopWingGroup, kWingLength - 1, "Wing=byhand"); },
     {"top-wing"}},
    {"ALineInTheMiddleChanged", std::vector<int>(8, 1),
     [](AddonFolder&, std::string& text) { replaceLine(text, kMudflapGroup, 2, "Mud=byhand"); }, {"mudflap"}},
    {"ABlockWithLfEnds", std::vector<int>(8, 1),
     [](AddonFolder&, std::string& text) {
         const std::size_t from = lineStart(text, kTopWingGroup, 0), to = lineStart(text, kTopWingGroup, kWingLength);
         std::string block = text.substr(from, to - from);
         for (std::size_t at; (at = block.find("\r\n")) != std::string::npos;) block.erase(at, 1);
         text.replace(from, to - from, block);
     },
     {}},
    // The block holds what the option's snippet held at the first install, not what it holds now.
    {"TheHeldOptionsSnippetChangedSince", std::vector<int>(8, 1),
     [](AddonFolder& folder, std::string&) {
         const Option& held = kPartsChanger.groups[kTopWingGroup].options[0];
         std::vector<std::string> lines = fixtureBlock(blockOf(kTopWingGroup), held.label);
         lines[3] = "Wing=updated";
         std::string snippet;
         for (const std::string& line : lines) snippet += line + "\n";
         folder.write(held.snippet, snippet);
     },
     {"top-wing"}},
    // The mirror's marker line again inside the mudflap block after the mirror's own: a line the
    // pass does not take as a block, so the file is read again.
    {"AnEarlierBlocksMarkerLineInsideABlock", std::vector<int>(8, 1),
     [](AddonFolder&, std::string& text) { replaceLine(text, kMudflapGroup, 2, blockOf(kMirrorGroup).marker); },
     {"mudflap"}},
};

class HeldBlocks : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldBlocks, AreSaidAsAFullReadOfTheFileSaysThem) {
    const HeldCase& c = GetParam();
    AddonFolder folder;
    folder.writeAddon();
    ASSERT_TRUE(installParts(c.first.data()).ok());
    std::string settings = *folder.read(kMainSettings);
    c.between(folder, settings);
    folder.write(kMainSettings, settings);

    // A full read, before the install replaces the file.
    std::vector<std::string> full;
    {
        StringSource source(settings);
        const BlockMatches matches = matchBlocks(kPartsChanger, source);
        for (std::size_t g = 0; g < kPartsChanger.groups.size(); ++g)
            for (std::size_t r = 0; r < matches.blocks.size(); ++r)
                if (kPartsChanger.spliced.blocks[r].group == g && matches.blocks[r].line != 0 &&
                    matches.blocks[r].options.empty()) {
                    full.push_back(kPartsChanger.groups[g].key);
                    break;
                }
    }
    EXPECT_EQ(full, c.unmatched);

    const InstallReport report = installParts(std::vector<int>(8, 2).data());
    ASSERT_TRUE(report.ok()) << describe(report.problems[0]);
    EXPECT_EQ(report.unmatchedBlocks, c.unmatched);
}

INSTANTIATE_TEST_SUITE_P(Installs, HeldBlocks, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::held_blocks_test

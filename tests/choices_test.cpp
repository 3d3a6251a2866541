// Installs that name only some groups: the others keep the option they hold, read under the
// install's lock, and the whole install stays one transaction.
#include "choices.h"
#include "fixture.h"
#include "install.h"
#include "parts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace changer::choices_test {
namespace {

using testing_support::AddonFolder;

InstallReport installSome(std::vector<int> choices, std::vector<int>* chosen = nullptr) {
    InstallOptions options;
    options.fillChoices = keptChoices(kPartsChanger);
    return install(kPartsChanger, choices.data(), options, chosen);
}

TEST(PartialInstall, KeepsTheGroupsItWasNotGiven) {
    AddonFolder folder;
    folder.writeAddon();
    const std::vector<int> first{2, 1, 3, 2, 1, 2, 1, 2};
    ASSERT_TRUE(installParts(first.data()).ok());

    std::vector<int> chosen;
    const InstallReport report = installSome({0, 2, 1, 0, 0, 0, 0, 1}, &chosen);
    ASSERT_TRUE(report.ok()) << describe(report.problems[0]);
    const std::vector<int> expected{2, 2, 1, 2, 1, 2, 1, 1};
    EXPECT_EQ(chosen, expected);
    // The same files as a full install of those choices, the secondary file's variant included.
    const auto partial = folder.snapshot();
    ASSERT_TRUE(installParts(first.data()).ok());
    ASSERT_TRUE(installParts(expected.data()).ok());
    EXPECT_EQ(folder.read(kMainSettings), [&] {
        for (const auto& [name, bytes] : partial)
            if (name == kMainSettings) return std::optional<std::string>(bytes);
        return std::optional<std::string>();
    }());
    EXPECT_EQ(folder.read(kSecondarySettings), "variant=21\r\n");
}

TEST(PartialInstall, RefusesWhenAGroupLeftOutHoldsNoOption) {
    AddonFolder folder;
    folder.writeAddon();  // every block holds "original" lines, which no option's snippet has
    const auto before = folder.snapshot();
    const InstallReport report = installSome({2, 2, 2, 2, 2, 2, 2, 0});
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0].fault, Fault::BadChoice);
    EXPECT_NE(report.problems[0].message.find("name it, e.g. mirror=80s"), std::string::npos) << report.problems[0].message;
    EXPECT_EQ(outcome(report), "nothing was changed");
    EXPECT_EQ(folder.snapshot(), before);
}

// A named group whose block holds no option (as shipped, or edited by hand) is replaced, and
// the install says where its old lines went.
TEST(PartialInstall, SaysWhichBlocksHeldNoOption) {
    AddonFolder folder;
    folder.writeAddon();
    ASSERT_TRUE(installParts(std::vector<int>(8, 1).data()).ok());
    // The third line of the Mudflaps block deleted by hand.
    std::string settings = *folder.read(kMainSettings);
    const BlockSpec& mudflap = *std::find_if(kPartsChanger.spliced.blocks.begin(), kPartsChanger.spliced.blocks.end(),
                                             [](const BlockSpec& block) { return block.group == kMudflapGroup; });
    const std::string marker = std::string(mudflap.marker) + "\r\n";
    const std::size_t at = settings.find(marker);
    const std::size_t markerLine = static_cast<std::size_t>(std::count(settings.begin(), settings.begin() + at, '\n')) + 1;
    const auto line = settings.find("\r\n", at + marker.size()) + 2;
    settings.erase(line, settings.find("\r\n", line) + 2 - line);
    folder.write(kMainSettings, settings);
    const InstallReport report = installSome(std::vector<int>(8, 2));
    ASSERT_TRUE(report.ok()) << describe(report.problems[0]);
    const auto lineText = [&](std::size_t after) { return std::to_string(markerLine + after); };
    EXPECT_EQ(unmatchedNotes(kPartsChanger, report, false),
              (std::vector<std::string>{"the mudflap block matched no option: its old lines are in Zarn_KMRB_XRT-ini.bak",
                                        "Zarn_KMRB_XRT.ini:" + lineText(2) +
                                            ": a line of the block of option OFF is missing here: an install replaces " +
                                            std::to_string(mudflap.length) + " lines from line " + lineText(0) +
                                            " and takes line " + lineText(mudflap.length - 1) +
                                            ", the first after the block, with them"}));
    // As shipped, no block holds an option; a dry run says so in its own words.
    AddonFolder shipped;
    shipped.writeAddon();
    InstallOptions dry;
    dry.dryRun = true;
    const InstallReport dryRun = install(kPartsChanger, std::vector<int>(8, 1).data(), dry);
    ASSERT_EQ(dryRun.unmatchedBlocks.size(), 8u);
    EXPECT_EQ(unmatchedNotes(kPartsChanger, dryRun, true).front(),
              "the front-carplate block matches no option: its old lines would go to Zarn_KMRB_XRT-ini.bak");
}

// Two options whose snippets are alike: the blocks cannot tell which one the group holds.
TEST(PartialInstall, RefusesWhenAGroupLeftOutHoldsWhatTwoOptionsWrite) {
    AddonFolder folder;
    folder.writeAddon();
    const Group& lights = kPartsChanger.groups[1];
    folder.write(lights.options[1].snippet, *folder.read(lights.options[0].snippet));
    const std::vector<int> first{2, 2, 2, 2, 2, 2, 2, 2};
    ASSERT_TRUE(installParts(first.data()).ok());
    const auto before = folder.snapshot();
    const InstallReport report = installSome({0, 0, 0, 0, 0, 0, 0, 1});
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_NE(report.problems[0].message.find("the lights group holds what more than one option writes"), std::string::npos)
        << report.problems[0].message;
    EXPECT_EQ(folder.snapshot(), before);
}

}  // namespace
}  // namespace changer::choices_test

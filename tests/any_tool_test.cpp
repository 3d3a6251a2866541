// What holds for every tool, built in or read from a tool file. The tests' own tool runs beside
// the built-in ones, so a tool of another shape (its own settings file, a group that fills two
// blocks, a variant chosen by one group) is tried too; adding a tool adds its cases here.
#include "check.h"
#include "fixture.h"
#include "install.h"
#include "restore.h"
#include "status.h"
#include "test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace changer::any_tool_test {
namespace {

using testing_support::AddonFolder;
using testing_support::crlf;
using testing_support::fixtureBlock;

// Draws one option number per group, in group order. Both ends of the distribution are included,
// so a group of three options yields 1, 2 or 3, and 0, which stands for no choice, cannot come up.
// The same seed may give other choices with another standard library, since only the generator's
// raw numbers are fixed by the standard.
std::vector<int> randomChoices(const Tool& tool, std::mt19937& random) {
    std::vector<int> choices;
    for (const Group& group : tool.groups)
        choices.push_back(std::uniform_int_distribution<int>(1, static_cast<int>(group.options.size()))(random));
    return choices;
}

// The files an install of `tool` writes over, as the tables name them.
std::vector<std::string> replacedFiles(const Tool& tool) {
    std::vector<std::string> files{tool.spliced.file};
    if (tool.wholeFile) files.push_back(tool.wholeFile->file);
    return files;
}

// Looks up a file's bytes in a snapshot. Tables write paths with backslashes while the snapshot
// holds them in generic form, so the path is converted before comparing. One caller passes a path
// that is already converted, so hostFile has to leave such a path as it is.
std::string bytesIn(const std::vector<std::pair<std::string, std::string>>& snapshot, const std::string& tablePath) {
    const std::string path = testing_support::hostFile(tablePath).generic_string();
    for (const auto& [file, bytes] : snapshot)
        if (file == path) return bytes;
    // Marks the test as failed but does not stop it; the caller goes on with no bytes.
    ADD_FAILURE() << tablePath << " is not in the folder";
    return {};
}

class AnyTool : public testing::TestWithParam<const Tool*> {};

TEST_P(AnyTool, InstallPutsEachChoiceInEveryBlockOfItsGroupAndBacksUpTheOldBytes) {
    const Tool& tool = *GetParam();
    // A fixed seed, so a failing round can be run again. The generator lives outside the loop,
    // which lets the four rounds draw different choices.
    std::mt19937 random(20261215);
    for (int round = 0; round < 4; ++round) {
        // A new folder each round: after an earlier install the backup would no longer be
        // comparable with the bytes the fixture wrote.
        AddonFolder folder;
        folder.writeAddon({&tool});
        const auto before = folder.snapshot();
        const std::vector<int> choices = randomChoices(tool, random);
        const InstallReport report = install(tool, choices.data());
        ASSERT_TRUE(report.ok()) << (report.problems.empty() ? "" : report.problems[0].message);

        const std::string settings = folder.read(tool.spliced.file).value_or("");
        // Walks the blocks and not the groups, so a group that fills two blocks is checked in
        // both. Choices count from 1 and options from 0: choice 3 is options[2].
        for (const BlockSpec& block : tool.spliced.blocks) {
            const char* chosen = tool.groups[block.group].options[choices[block.group] - 1].label;
            EXPECT_NE(settings.find(crlf(fixtureBlock(block, chosen))), std::string::npos) << block.marker;
        }
        EXPECT_EQ(folder.read(tool.spliced.backup), bytesIn(before, tool.spliced.file));
        if (tool.wholeFile) {
            EXPECT_EQ(folder.read(tool.wholeFile->backup), bytesIn(before, tool.wholeFile->file));
            const Variant* variant = chosenVariant(*tool.wholeFile, choices.data());
            ASSERT_NE(variant, nullptr);
            // The variant's lines, as every written file ends its lines.
            std::string expected = bytesIn(before, testing_support::hostFile(variant->file).generic_string());
            // Only the last byte is exchanged for a CR LF pair, so the expectation fits a variant
            // whose single line end is its last byte. If the variant was not in the snapshot, the
            // string is empty and replace throws std::out_of_range.
            expected.replace(expected.size() - 1, 1, "\r\n");
            EXPECT_EQ(folder.read(tool.wholeFile->file), expected);
        }

        // status reads every choice back.
        const StatusReport status = addonStatus(Addon{{&tool}});
        // One row per group, in group order, then one more if the tool replaces a whole file. It
        // is an ASSERT because the loop below indexes the rows by group.
        ASSERT_EQ(status.rows.size(), tool.groups.size() + (tool.wholeFile ? 1 : 0));
        // Exactly one value is expected per group, even where the group fills two blocks: equal
        // blocks count as one choice, {2} and not {2, 2}.
        for (std::size_t g = 0; g < tool.groups.size(); ++g)
            EXPECT_EQ(status.rows[g].values, std::vector<int>{choices[g]}) << tool.groups[g].key;
    }
}

TEST_P(AnyTool, RestorePutsBackEveryFileTheInstallReplaced) {
    const Tool& tool = *GetParam();
    AddonFolder folder;
    folder.writeAddon({&tool});
    const auto before = folder.snapshot();
    std::mt19937 random(7);
    // The vector of choices is a temporary, but it lives until the whole expression ends, so the
    // pointer stays good throughout install.
    ASSERT_TRUE(install(tool, randomChoices(tool, random).data()).ok());
    ASSERT_TRUE(restore({&tool}, RestoreFrom::Backups).ok());
    // Compares only the files the install wrote over; whether the backups remain after a restore
    // is left open here.
    for (const std::string& file : replacedFiles(tool)) EXPECT_EQ(folder.read(file), bytesIn(before, file)) << file;
}

TEST_P(AnyTool, DryRunWritesNothing) {
    const Tool& tool = *GetParam();
    AddonFolder folder;
    folder.writeAddon({&tool});
    const auto before = folder.snapshot();
    InstallOptions options;
    options.dryRun = true;
    std::mt19937 random(11);
    EXPECT_TRUE(install(tool, randomChoices(tool, random).data(), options).ok());
    // The whole snapshot is compared, not just the replaced files, so a backup left behind counts
    // as a write too.
    EXPECT_EQ(folder.snapshot(), before);
}

TEST_P(AnyTool, CheckFindsNothingInACompleteAddonAndNamesAMissingSnippet) {
    const Tool& tool = *GetParam();
    AddonFolder folder;
    folder.writeAddon({&tool});
    // The installs above do without the pictures, but a check is expected to find nothing only
    // once they are there as well.
    folder.writePictures({&tool});
    const CheckResult complete = checkAddon(Addon{{&tool}});
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(complete.problems.empty()) << formatProblem(complete.problems.front());

    const char* snippet = tool.groups[tool.groups.size() - 1].options[0].snippet;
    folder.remove(snippet);
    const CheckResult broken = checkAddon(Addon{{&tool}});
    // One problem naming the snippet is enough; the check may report others along with it.
    EXPECT_TRUE(std::any_of(broken.problems.begin(), broken.problems.end(),
                            [&](const CheckProblem& problem) { return problem.file == snippet; }))
        << snippet;
}

// The tool's name becomes part of the test's name, so it must be unique among the tools and made
// of characters GoogleTest accepts there: letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tools, AnyTool, testing::ValuesIn(testing_support::testTools()),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
}  // namespace changer::any_tool_test

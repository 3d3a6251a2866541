/*
 * Runs the status report on an add-on folder that each table case first changes in its own way,
 * and checks the rows, the exit status and that the folder stays as it was. A case states the rows
 * it cares about, and the test body fills in the rest from the tools' group tables before
 * comparing whole maps. Two further tests pin what a map cannot show: the option numbers in table
 * order, and the layout of the text. Constants at file level are initialised in the order they
 * stand, so kWing and kLongLine must stay above kCases, whose initialiser reads them.
 */
#include "fixture.h"
#include "install.h"
#include "parts.h"
#include "rims.h"
#include "run_in.h"
#include "status.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

namespace changer::status_test {
namespace {

using testing_support::AddonFolder;
using testing_support::crlf;
using testing_support::fixtureBlock;

// The two tools whose rows these cases name; other tools in the folder are not asked about.
const Addon kAddon = {{&kPartsChanger, &kTyreChanger}};

// "tool item" -> state; rows a case leaves out are expected to match no option.
using States = std::map<std::string, std::string>;

struct Case {
    // Becomes the end of the gtest name, so it must be unique in the table and hold nothing but
    // letters, digits and underscores.
    const char* name;
    // Runs after the fixture is written and before the snapshot is taken, so what it alters does
    // not count as a change made by status.
    std::function<void(AddonFolder&)> change;
    States expected;
    int exitStatus = 0;  // of `changer status`
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Case; without
// it a failure would print the struct as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Takes the first map by value, so shared constants such as kAfterParts stay as they are. A row in
// both maps gets the state from `changes`, which lets nested calls override a single row of a full
// install.
States with(States states, const States& changes) {
    for (const auto& [row, state] : changes) states[row] = state;
    return states;
}

// One option number per parts group, counted from 1 in table order: the leading 2 is
// front-carplate ON, the 3 is extra-lights ON. kAfterParts must be changed along with it.
constexpr int kParts[] = {2, 1, 3, 1, 2, 2, 1, 2};
const States kAfterParts = {
    {"parts front-carplate", "ON"}, {"parts lights", "OFF"},    {"parts extra-lights", "ON"},
    {"parts dashboard", "Analog"},  {"parts back-carplate", "ON"}, {"parts top-wing", "ON"},
    {"parts mudflap", "OFF"},       {"parts mirror", "Modern"}, {"parts secondary file", "Lights OFF, Extra Lights ON"},
};
constexpr int kRims[] = {4, 3, 2};
const States kAfterRims = {{"rims tarmac", "Steel"}, {"rims gravel", "Road"}, {"rims snow", "Road"}};

// A block points to its group by index, so the two tables need not be in the same order. An
// unknown key throws, so a misspelt one cannot pass unnoticed.
const BlockSpec& blockOf(const Tool& tool, const char* key) {
    for (const BlockSpec& block : tool.spliced.blocks)
        if (std::string(tool.groups[block.group].key) == key) return block;
    throw std::logic_error(key);
}

// The installs take choices alone; the unnamed parameter is there to fit Case::change. A failed
// ASSERT leaves just this function, so a caller carries on until the test body looks for fatal
// failures.
void installPartsAndRims(AddonFolder&) {
    ASSERT_TRUE(installParts(kParts).ok());
    ASSERT_TRUE(installRims(kRims).ok());
}

// Replaces the first `from` in the main settings file.
void replaceInSettings(AddonFolder& folder, const std::string& from, const std::string& to) {
    std::string text = *folder.read(kMainSettings);
    const std::size_t at = text.find(from);
    // Without this stop, replace() would throw on npos. The line end is part of the search text:
    // installed lines are looked up with CR LF, the fresh fixture's marker line with a bare LF.
    ASSERT_NE(at, std::string::npos) << from;
    folder.write(kMainSettings, text.replace(at, from.size(), to));
}

const std::string kWing = blockOf(kPartsChanger, "top-wing").marker;

// Line 3 of the top wing's block, in the settings file and the ON snippet, made `settings` and
// `snippet`: lines far longer than any reader's buffer, compared in pieces.
std::function<void(AddonFolder&)> longWingLines(std::string settings, std::string snippet) {
    // Captures by copy, because the function is stored in kCases and called long after the
    // parameters are gone.
    return [=](AddonFolder& folder) {
        installPartsAndRims(folder);
        replaceInSettings(folder, kWing + "|ON|3\r\n", settings + "\r\n");
        std::string text = *folder.read("ini\\wing\\on\\on.txt");
        // The snippet's line ends in LF where the settings line ends in CR LF, so equal long lines
        // also have to match across different line ends.
        const std::string line = kWing + "|ON|3\n";
        folder.write("ini\\wing\\on\\on.txt", text.replace(text.find(line), line.size(), snippet + "\n"));
    };
}

// 614400 bytes. The cases set it against itself, against a line of the same length whose last byte
// is 'x', and, one byte longer at 614401, against a snippet that is then a mere prefix of it.
const std::string kLongLine(600 * 1024, 'w');

// Where the exit status is left out it is 0: a block that matches no option, or a missing
// secondary file, is still a successful report. A missing block, a missing snippet and data after
// the secondary file's end mark give 1.
const Case kCases[] = {
    {"LongLinesEqualInPieces", longWingLines(kLongLine, kLongLine), with(kAfterParts, kAfterRims)},
    {"LongLinesDifferingInTheLastByte", longWingLines(kLongLine, kLongLine.substr(1) + "x"),
     with(with(kAfterParts, kAfterRims), {{"parts top-wing", "matches no option"}})},
    {"LongLineLongerThanTheSnippets", longWingLines(kLongLine + "w", kLongLine),
     with(with(kAfterParts, kAfterRims), {{"parts top-wing", "matches no option"}})},
    {"FreshFixtureMatchesNoOption", [](AddonFolder&) {}, {}},
    {"InstallsShowTheirChoices", installPartsAndRims, with(kAfterParts, kAfterRims)},
    {"NotUsedSharesTheOffVariant",
     [](AddonFolder&) {
         // The third value, 1, picks "Not Used" for the extra lights. The secondary file is then
         // the same as for OFF, so its row has to name both labels.
         const int parts[] = {1, 2, 1, 2, 1, 1, 2, 1};
         ASSERT_TRUE(installParts(parts).ok());
     },
     {{"parts front-carplate", "OFF"},
      {"parts lights", "ON"},
      {"parts extra-lights", "Not Used"},
      {"parts dashboard", "Stack"},
      {"parts back-carplate", "OFF"},
      {"parts top-wing", "OFF"},
      {"parts mudflap", "ON"},
      {"parts mirror", "80's"},
      {"parts secondary file", "Lights ON, Extra Lights OFF or Not Used"}}},
    {"OneLineChangedByHand",
     [](AddonFolder& folder) {
         installPartsAndRims(folder);
         // A single added space is enough: the block no longer matches, while the other rows keep
         // their states.
         replaceInSettings(folder, kWing + "|ON|5\r\n", kWing + "|ON|5 \r\n");
     },
     with(with(kAfterParts, kAfterRims), {{"parts top-wing", "matches no option"}})},
    {"FirstOccurrenceOfTheMarkerCounts",
     [](AddonFolder& folder) {
         installPartsAndRims(folder);
         // Appends a second top-wing block holding OFF. The expected state stays ON, from the
         // installed block further up.
         folder.write(kMainSettings, *folder.read(kMainSettings) + crlf(fixtureBlock(blockOf(kPartsChanger, "top-wing"), "OFF")));
     },
     with(kAfterParts, kAfterRims)},
    {"BlockCutShortMatchesNoOption",
     [](AddonFolder& folder) {
         installPartsAndRims(folder);
         const std::string snow = blockOf(kTyreChanger, "snow").marker;
         const std::string text = *folder.read(kMainSettings);
         folder.write(kMainSettings, text.substr(0, text.find(snow + "|Road|10\r\n")));
     },
     with(with(kAfterParts, kAfterRims), {{"rims snow", "matches no option"}})},
    {"RemovedMarkerIsMissing",
     [](AddonFolder& folder) { replaceInSettings(folder, kWing + "\n", ""); },
     {{"parts top-wing", "missing"}},
     1},
    {"DataAfterEndMarkHidesTheBlocksAfterIt",
     [](AddonFolder& folder) { replaceInSettings(folder, kWing + "\n", "\x1A" + kWing + "\n"); },
     {{"parts top-wing", "missing"}, {"parts dashboard", "missing"}, {"parts lights", "missing"},
      {"rims tarmac", "missing"}, {"rims gravel", "missing"}, {"rims snow", "missing"}},
     1},
    {"MissingSnippetMatchesNothingAndFails",
     [](AddonFolder& folder) {
         installPartsAndRims(folder);
         // Removed after the install, so the block still holds the ON lines but has nothing left
         // to be compared with.
         folder.remove("ini\\wing\\on\\on.txt");
     },
     with(with(kAfterParts, kAfterRims), {{"parts top-wing", "matches no option"}}),
     1},
    {"NoSettingsFileMeansEveryBlockIsMissing",
     [](AddonFolder& folder) { folder.remove(kMainSettings); },
     {{"parts front-carplate", "missing"},
      {"parts lights", "missing"},
      {"parts extra-lights", "missing"},
      {"parts dashboard", "missing"},
      {"parts back-carplate", "missing"},
      {"parts top-wing", "missing"},
      {"parts mudflap", "missing"},
      {"parts mirror", "missing"},
      {"rims tarmac", "missing"},
      {"rims gravel", "missing"},
      {"rims snow", "missing"}},
     1},
    {"SecondaryEqualsVariantWhateverItsLineEndsAndEnd",
     [](AddonFolder& folder) { folder.write(kSecondarySettings, "variant=23\r\n\x1A\x1A"); },
     {{"parts secondary file", "Lights ON, Extra Lights ON"}}},
    {"SecondaryWithDataAfterEndMarkFails",
     [](AddonFolder& folder) { folder.write(kSecondarySettings, "variant=23\r\n\x1A" "variant=11\r\n"); },
     {{"parts secondary file", "Lights ON, Extra Lights ON"}},
     1},
    {"SecondaryWithALineMoreMatchesNoVariant",
     [](AddonFolder& folder) { folder.write(kSecondarySettings, "variant=23\nvariant=11\n"); },
     {}},
    {"SecondaryMissing", [](AddonFolder& folder) { folder.remove(kSecondarySettings); },
     {{"parts secondary file", "missing"}}},
};

class AddonStatus : public testing::TestWithParam<Case> {};

TEST_P(AddonStatus, SaysWhatEachBlockAndTheSecondaryFileHold) {
    const Case& c = GetParam();
    AddonFolder folder;
    folder.writeAddon();
    c.change(folder);
    // An ASSERT that fails inside change() returns from that function alone, so the test has to
    // stop here itself.
    ASSERT_FALSE(HasFatalFailure());
    const auto before = folder.snapshot();

    // The rows come from this call and the exit status from runStatus below, whose output goes to
    // scratch files that are not read.
    const StatusReport report = addonStatus(kAddon);
    std::FILE* out = testing_support::scratchFile();
    std::FILE* err = testing_support::scratchFile();
    EXPECT_EQ(runStatus(kAddon, false, out, err), c.exitStatus);
    std::fclose(out);
    std::fclose(err);

    // The secondary file belongs to no group, so its default row is put in by hand; the loop over
    // the groups adds the others.
    States states, expected{{"parts secondary file", "matches no option"}};
    for (const StatusRow& row : report.rows) states[row.tool + " " + row.item] = row.state;
    for (const Tool* tool : kAddon.tools)
        for (const Group& group : tool->groups) expected[std::string(tool->name) + " " + group.key] = "matches no option";
    EXPECT_EQ(states, with(expected, c.expected));
    // Each group's values are the options its state names.
    for (const StatusRow& row : report.rows) {
        // Option numbers count from 1, hence value - 1. For the top wing {2} gives "ON", and {1,
        // 2} would give "OFF or ON". The secondary file's row equals no group key, so it would
        // fail here if it carried values.
        std::string labels;
        for (const Tool* tool : kAddon.tools) {
            for (const Group& group : tool->groups) {
                if (row.tool != tool->name || row.item != group.key) continue;
                for (int value : row.values) labels += (labels.empty() ? "" : " or ") + std::string(group.options[value - 1].label);
            }
        }
        if (!row.values.empty()) {
            EXPECT_EQ(labels, row.state) << row.item;
        }
    }
    EXPECT_EQ(folder.snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Changer, AddonStatus, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The table cases run as "Changer/AddonStatus", so this plain test can use the same suite name.
TEST(AddonStatus, ValuesAreTheInstalledChoices) {
    AddonFolder folder;
    folder.writeAddon();
    installPartsAndRims(folder);
    std::vector<std::vector<int>> values, expected;
    // Leaving out the secondary file's row leaves eight parts rows and then three rims rows, the
    // order of kAddon. Each must hold exactly one number.
    for (const StatusRow& row : addonStatus(kAddon).rows)
        if (row.item != "secondary file") values.push_back(row.values);
    for (int value : kParts) expected.push_back({value});
    for (int value : kRims) expected.push_back({value});
    EXPECT_EQ(values, expected);
}

TEST(StatusText, OneAlignedLinePerGroupInTableOrder) {
    AddonFolder folder;
    folder.writeAddon();
    // With rims alone installed, both kinds of state appear. The columns fit their longest
    // entries: "parts" plus two spaces, and the 14 characters of "front-carplate" plus three.
    ASSERT_TRUE(installRims(kRims).ok());
    EXPECT_EQ(statusText(addonStatus(kAddon)),
              "parts  front-carplate   matches no option\n"
              "parts  lights           matches no option\n"
              "parts  extra-lights     matches no option\n"
              "parts  dashboard        matches no option\n"
              "parts  back-carplate    matches no option\n"
              "parts  top-wing         matches no option\n"
              "parts  mudflap          matches no option\n"
              "parts  mirror           matches no option\n"
              "parts  secondary file   matches no option\n"
              "rims   tarmac           Steel\n"
              "rims   gravel           Road\n"
              "rims   snow             Road\n");
}

}  // namespace
}  // namespace changer::status_test

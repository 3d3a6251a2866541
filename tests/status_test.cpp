#include "fixture.h"
#include "install.h"
#include "parts.h"
#include "rims.h"
#include "status.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

namespace changer {
namespace {

using testing_support::AddonFolder;
using testing_support::crlf;
using testing_support::fixtureBlock;

const Addon kAddon = {{&kPartsChanger, &kTyreChanger}};

// "tool item" -> state; rows a case leaves out are expected "edited by hand".
using States = std::map<std::string, std::string>;

struct Case {
    const char* name;
    std::function<void(AddonFolder&)> change;
    States expected;
    bool settingsRead = true;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

States with(States states, const States& changes) {
    for (const auto& [row, state] : changes) states[row] = state;
    return states;
}

constexpr int kParts[] = {2, 1, 3, 1, 2, 2, 1, 2};
const States kAfterParts = {
    {"parts front-carplate", "ON"}, {"parts lights", "OFF"},    {"parts extra-lights", "ON"},
    {"parts dashboard", "Analog"},  {"parts back-carplate", "ON"}, {"parts top-wing", "ON"},
    {"parts mudflap", "OFF"},       {"parts mirror", "Modern"}, {"parts secondary file", "Lights OFF, Extra Lights ON"},
};
constexpr int kRims[] = {4, 3, 2};
const States kAfterRims = {{"rims tarmac", "Steel"}, {"rims gravel", "Road"}, {"rims snow", "Road"}};

const BlockSpec& blockOf(const Tool& tool, const char* key) {
    for (const BlockSpec& block : tool.spliced.blocks)
        if (std::string(tool.groups[block.group].key) == key) return block;
    throw std::logic_error(key);
}

void installPartsAndRims(AddonFolder&) {
    ASSERT_TRUE(installParts(kParts).ok());
    ASSERT_TRUE(installRims(kRims).ok());
}

// Replaces the first `from` in the main settings file.
void replaceInSettings(AddonFolder& folder, const std::string& from, const std::string& to) {
    std::string text = *folder.read(kMainSettings);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    folder.write(kMainSettings, text.replace(at, from.size(), to));
}

const std::string kWing = blockOf(kPartsChanger, "top-wing").marker;

const Case kCases[] = {
    {"FreshFixtureIsEditedByHand", [](AddonFolder&) {}, {}},
    {"InstallsShowTheirChoices", installPartsAndRims, with(kAfterParts, kAfterRims)},
    {"NotUsedSharesTheOffVariant",
     [](AddonFolder&) {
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
         replaceInSettings(folder, kWing + "|ON|5\r\n", kWing + "|ON|5 \r\n");
     },
     with(with(kAfterParts, kAfterRims), {{"parts top-wing", "edited by hand"}})},
    {"FirstOccurrenceOfTheMarkerCounts",
     [](AddonFolder& folder) {
         installPartsAndRims(folder);
         folder.write(kMainSettings, *folder.read(kMainSettings) + crlf(fixtureBlock(blockOf(kPartsChanger, "top-wing"), "OFF")));
     },
     with(kAfterParts, kAfterRims)},
    {"BlockCutShortIsEditedByHand",
     [](AddonFolder& folder) {
         installPartsAndRims(folder);
         const std::string snow = blockOf(kTyreChanger, "snow").marker;
         const std::string text = *folder.read(kMainSettings);
         folder.write(kMainSettings, text.substr(0, text.find(snow + "|Road|10\r\n")));
     },
     with(with(kAfterParts, kAfterRims), {{"rims snow", "edited by hand"}})},
    {"RemovedMarkerIsMissing",
     [](AddonFolder& folder) { replaceInSettings(folder, kWing + "\n", ""); },
     {{"parts top-wing", "missing"}}},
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
     false},
    {"SecondaryEqualsVariantWhateverItsLineEndsAndEnd",
     [](AddonFolder& folder) { folder.write(kSecondarySettings, "variant=23\r\n\x1A" "variant=11\r\n"); },
     {{"parts secondary file", "Lights ON, Extra Lights ON"}}},
    {"SecondaryWithALineMoreIsEditedByHand",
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
    ASSERT_FALSE(HasFatalFailure());
    const auto before = folder.snapshot();

    const StatusReport report = addonStatus(kAddon);

    States states, expected{{"parts secondary file", "edited by hand"}};
    for (const StatusRow& row : report.rows) states[row.tool + " " + row.item] = row.state;
    for (const Tool* tool : kAddon.tools)
        for (const Group& group : tool->groups) expected[std::string(tool->name) + " " + group.key] = "edited by hand";
    EXPECT_EQ(states, with(expected, c.expected));
    EXPECT_EQ(report.settingsRead, c.settingsRead);
    EXPECT_EQ(folder.snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Changer, AddonStatus, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StatusText, OneAlignedLinePerGroupInTableOrder) {
    AddonFolder folder;
    folder.writeAddon();
    ASSERT_TRUE(installRims(kRims).ok());
    EXPECT_EQ(statusText(addonStatus(kAddon)),
              "parts  front-carplate   edited by hand\n"
              "parts  lights           edited by hand\n"
              "parts  extra-lights     edited by hand\n"
              "parts  dashboard        edited by hand\n"
              "parts  back-carplate    edited by hand\n"
              "parts  top-wing         edited by hand\n"
              "parts  mudflap          edited by hand\n"
              "parts  mirror           edited by hand\n"
              "parts  secondary file   edited by hand\n"
              "rims   tarmac           Steel\n"
              "rims   gravel           Road\n"
              "rims   snow             Road\n");
}

}  // namespace
}  // namespace changer

#include "fixture.h"
#include "install.h"
#include "parts.h"
#include "rims.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>

namespace changer {
namespace {

using testing_support::AddonFolder;
using testing_support::crlf;
using testing_support::fixtureBlock;

// The settings file the fixture's install must produce: every block holds the chosen option.
std::string expectedSettings(const int* parts, const int* rims) {
    std::vector<std::string> lines{"[Car]", "Name=Fixture"};
    for (auto [tool, felni] : {std::pair{&kPartsChanger, parts}, std::pair{&kTyreChanger, rims}}) {
        for (const BlockSpec& block : tool->blocks) {
            const Group& group = tool->groups[block.group];
            lines.push_back("; before " + std::string(group.key));
            const char* option = felni ? group.options[felni[block.group] - 1].label : "original";
            for (const auto& line : fixtureBlock(block, option)) lines.push_back(line);
        }
    }
    lines.push_back("[End]");
    return crlf(lines);
}

std::vector<std::pair<Fault, std::string>> faults(const InstallReport& report) {
    std::vector<std::pair<Fault, std::string>> result;
    for (const Problem& p : report.problems) result.emplace_back(p.fault, p.file);
    return result;
}

bool leftTemporaryFiles(const AddonFolder& folder) {
    for (const auto& [name, bytes] : folder.snapshot())
        if (name.find(".changer-") != std::string::npos) return true;
    return false;
}

using Felni8 = std::array<int, 8>;

class PartsInstallChoices : public testing::TestWithParam<std::pair<Felni8, const char*>> {};

TEST_P(PartsInstallChoices, WritesEveryFileTheInstallDefines) {
    const auto& [felni, variant] = GetParam();
    AddonFolder folder;
    folder.writeAddon();
    const std::string oldSettings = *folder.read(kMainSettings);

    const InstallReport report = installParts(felni.data());

    EXPECT_TRUE(report.ok()) << (report.ok() ? "" : describe(report.problems[0]));
    EXPECT_EQ(folder.read(kMainSettings), expectedSettings(felni.data(), nullptr));
    EXPECT_EQ(*folder.read(kMainBackup), expectedSettings(nullptr, nullptr));
    EXPECT_EQ(folder.read(kSecondaryBackup), "secondary=original\r\n");
    EXPECT_EQ(folder.read(kSecondarySettings), std::string("variant=") + variant + "\r\n");
    EXPECT_NE(oldSettings, *folder.read(kMainSettings));
    EXPECT_FALSE(leftTemporaryFiles(folder));
}

// Extra Lights "Not Used" and "OFF" share a variant but not a snippet.
INSTANTIATE_TEST_SUITE_P(Variants, PartsInstallChoices,
                         testing::Values(std::pair{Felni8{1, 1, 1, 1, 1, 1, 1, 1}, "11"},
                                         std::pair{Felni8{2, 1, 2, 2, 2, 2, 2, 2}, "11"},
                                         std::pair{Felni8{1, 1, 3, 2, 1, 2, 1, 2}, "13"},
                                         std::pair{Felni8{2, 2, 1, 1, 2, 1, 2, 1}, "21"},
                                         std::pair{Felni8{1, 2, 3, 1, 1, 1, 1, 1}, "23"}));

TEST(Installs, RimsAfterPartsKeepTheParts) {
    AddonFolder folder;
    folder.writeAddon();
    const int parts[] = {2, 2, 3, 2, 2, 2, 2, 2}, rims[] = {4, 3, 2};
    ASSERT_TRUE(installParts(parts).ok());
    const std::string afterParts = *folder.read(kMainSettings);
    ASSERT_TRUE(installRims(rims).ok());
    EXPECT_EQ(folder.read(kMainSettings), expectedSettings(parts, rims));
    EXPECT_EQ(folder.read(kMainBackup), afterParts);
    EXPECT_EQ(folder.read(kSecondarySettings), "variant=23\r\n");  // rims leave it alone
}

TEST(Installs, SameChoicesTwiceGiveTheSameFile) {
    AddonFolder folder;
    folder.writeAddon();
    const int parts[] = {1, 2, 1, 2, 1, 2, 1, 2};
    ASSERT_TRUE(installParts(parts).ok());
    const std::string first = *folder.read(kMainSettings);
    ASSERT_TRUE(installParts(parts).ok());
    EXPECT_EQ(folder.read(kMainSettings), first);
    EXPECT_EQ(folder.read(kMainBackup), first);
}

// A failed step is reported, its files keep their bytes, and the other steps still run.
struct FailureCase {
    const char* name;
    std::function<void(AddonFolder&)> breakIt;
    std::vector<std::pair<Fault, std::string>> problems;
    std::vector<std::string> unchanged;  // files that keep their bytes from before the install
    bool mainSpliced;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

const int kParts[] = {2, 1, 3, 1, 2, 2, 1, 2};
const char* kPartsVariant = "ini\\settingschange\\LightsOFFBumperLightsON\\Zarn_KMRB_XRT_settings.ini";

void cutSnippet(AddonFolder& folder, const std::string& file, std::size_t keep) {
    auto text = *folder.read(file);
    std::size_t at = 0;
    for (std::size_t i = 0; i < keep; ++i) at = text.find('\n', at) + 1;
    folder.write(file, text.substr(0, at));
}

const FailureCase kFailureCases[] = {
    {"MissingSettingsFileKeepsOldBackup", [](AddonFolder& f) { f.remove(kMainSettings); },
     {{Fault::NotFound, kMainSettings}}, {kMainBackup}, false},
    {"MissingSnippetLeavesSettingsFile", [](AddonFolder& f) { f.remove("ini\\wing\\on\\on.txt"); },
     {{Fault::NotFound, "ini\\wing\\on\\on.txt"}}, {kMainSettings}, false},
    {"ReadOnlyBackupLeavesSettingsFile", [](AddonFolder& f) { f.makeReadOnly(kMainBackup); },
     {{Fault::ReadOnly, kMainBackup}}, {kMainSettings, kMainBackup}, false},
    {"ReadOnlySettingsFileIsKept", [](AddonFolder& f) { f.makeReadOnly(kMainSettings); },
     {{Fault::ReadOnly, kMainSettings}}, {kMainSettings}, false},
    {"ReadOnlySecondaryFileIsKept", [](AddonFolder& f) { f.makeReadOnly(kSecondarySettings); },
     {{Fault::ReadOnly, kSecondarySettings}}, {kSecondarySettings}, true},
    {"ReadOnlySecondaryBackupStillInstallsVariant", [](AddonFolder& f) { f.makeReadOnly(kSecondaryBackup); },
     {{Fault::ReadOnly, kSecondaryBackup}}, {kSecondaryBackup}, true},
    {"MissingSecondaryFileIsCreatedFromVariant", [](AddonFolder& f) { f.remove(kSecondarySettings); },
     {{Fault::NotFound, kSecondarySettings}}, {kSecondaryBackup}, true},
    {"MissingVariantKeepsSecondaryFile", [](AddonFolder& f) { f.remove(kPartsVariant); },
     {{Fault::NotFound, kPartsVariant}}, {kSecondarySettings}, true},
    {"SnippetWithoutMarkerLeavesSettingsFile",
     [](AddonFolder& f) { f.write("ini\\mirror\\racing\\racing.txt", "no marker here\n"); },
     {{Fault::SnippetEnded, "ini\\mirror\\racing\\racing.txt"}}, {kMainSettings}, false},
    {"ShortSnippetLeavesSettingsFile", [](AddonFolder& f) { cutSnippet(f, "ini\\Lights\\OFF\\off.txt", 50); },
     {{Fault::SnippetEnded, "ini\\Lights\\OFF\\off.txt"}}, {kMainSettings}, false},
    {"MarkerTwiceNeedsASecondSnippetBlock",
     [](AddonFolder& f) { f.write(kMainSettings, *f.read(kMainSettings) + "-------------Wing---------------\n"); },
     {{Fault::SnippetEnded, "ini\\wing\\on\\on.txt"}}, {kMainSettings}, false},
};

class PartsInstallFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(PartsInstallFailure, ReportsAndKeepsTheFiles) {
    const FailureCase& c = GetParam();
    AddonFolder folder;
    folder.writeAddon();
    folder.write(kMainBackup, "old backup\r\n");
    folder.write(kSecondaryBackup, "old secondary backup\r\n");
    c.breakIt(folder);
    std::map<std::string, std::optional<std::string>> before;
    for (const char* file : {kMainSettings, kMainBackup, kSecondarySettings, kSecondaryBackup})
        before[file] = folder.read(file);

    const InstallReport report = installParts(kParts);

    EXPECT_EQ(faults(report), c.problems);
    for (const std::string& file : c.unchanged) EXPECT_EQ(folder.read(file), before[file]) << file;
    if (c.mainSpliced) {
        EXPECT_EQ(folder.read(kMainSettings), expectedSettings(kParts, nullptr));
    }
    for (const Problem& p : report.problems) EXPECT_FALSE(describe(p).empty());
    EXPECT_FALSE(leftTemporaryFiles(folder));
}

INSTANTIATE_TEST_SUITE_P(Steps, PartsInstallFailure, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Installs, RefuseValuesOutsideTheTablesAndTouchNothing) {
    AddonFolder folder;
    folder.writeAddon();
    const auto before = folder.snapshot();
    const int parts[] = {0, 1, 4, 1, 1, 1, 1, 1}, rims[] = {5, 1, 1};
    EXPECT_EQ(faults(installParts(parts)),
              (std::vector<std::pair<Fault, std::string>>{{Fault::BadChoice, "Front Carplate"},
                                                          {Fault::BadChoice, "Extra Lights"}}));
    EXPECT_EQ(faults(installRims(rims)),
              (std::vector<std::pair<Fault, std::string>>{{Fault::BadChoice, "Choose Tarmac Rim"}}));
    EXPECT_EQ(folder.snapshot(), before);
}

// Adjacent blocks with the real markers: the check order decides what the line after a block is
// compared with.
struct AdjacentCase {
    const char* name;
    const Tool* tool;
    std::size_t first, second;  // rows of the block table, the second directly after the first
    bool secondReplaced;
};

void PrintTo(const AdjacentCase& c, std::ostream* os) { *os << c.name; }

const AdjacentCase kAdjacentCases[] = {
    {"WingThenMudflapsKeepsMudflaps", &kPartsChanger, 5, 4, false},
    {"MudflapsThenWingReplacesBoth", &kPartsChanger, 4, 5, true},
    {"LightsAreLastSoAnyMarkerFollows", &kPartsChanger, 7, 0, true},
    {"TarmacThenGravelReplacesBoth", &kTyreChanger, 0, 1, true},
    {"GravelThenTarmacKeepsTarmac", &kTyreChanger, 1, 0, false},
    {"SnowIsLastSoTarmacFollows", &kTyreChanger, 2, 0, true},
};

class AdjacentBlocks : public testing::TestWithParam<AdjacentCase> {};

TEST_P(AdjacentBlocks, FollowTheCheckOrder) {
    const AdjacentCase& c = GetParam();
    AddonFolder folder;
    folder.writeAddon();
    const BlockSpec& first = c.tool->blocks[c.first];
    const BlockSpec& second = c.tool->blocks[c.second];
    std::vector<std::string> lines = fixtureBlock(first, "original"), tail = fixtureBlock(second, "original");
    lines.insert(lines.end(), tail.begin(), tail.end());
    folder.write(kMainSettings, crlf(lines));

    std::vector<int> felni(c.tool->groups.size(), 1);
    ASSERT_TRUE(c.tool->install(felni.data()).ok());

    std::vector<std::string> expected = fixtureBlock(first, c.tool->groups[first.group].options[0].label);
    tail = fixtureBlock(second, c.secondReplaced ? c.tool->groups[second.group].options[0].label : "original");
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(folder.read(kMainSettings), crlf(expected));
}

INSTANTIATE_TEST_SUITE_P(CheckOrder, AdjacentBlocks, testing::ValuesIn(kAdjacentCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer

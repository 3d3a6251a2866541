#include "diff.h"
#include "files.h"
#include "fixture.h"
#include "install.h"
#include "parts.h"

#include <gtest/gtest.h>

#include <map>

namespace changer {
namespace {

using testing_support::AddonFolder;

const int kParts[] = {2, 2, 3, 2, 2, 2, 2, 2};

std::vector<std::string> descriptions(const InstallReport& report) {
    std::vector<std::string> lines;
    for (const Problem& p : report.problems) lines.push_back(describe(p));
    return lines;
}

// A dry run must show exactly what the real install then does, and change nothing itself.
class DryRunMatchesInstall : public testing::TestWithParam<bool> {};

TEST_P(DryRunMatchesInstall, InContentAndReport) {
    const bool readOnlySettings = GetParam();
    AddonFolder folder;
    folder.writeAddon();
    folder.remove(kSecondarySettings);  // a file the install creates
    if (readOnlySettings) folder.makeReadOnly(kMainSettings);
    const auto before = folder.snapshot();

    std::map<std::string, std::string> planned;
    InstallReport dryReport;
    {
        DryRun dryRun;
        dryReport = installParts(kParts);
        for (const DryRun::Change& change : dryRun.changes()) planned[change.file] = change.content;
    }
    EXPECT_EQ(folder.snapshot(), before);

    const InstallReport realReport = installParts(kParts);
    EXPECT_EQ(descriptions(dryReport), descriptions(realReport));
    std::map<std::string, std::string> written;
    for (const char* file : {kMainSettings, kMainBackup, kSecondarySettings, kSecondaryBackup}) {
        const auto now = folder.read(file);
        const auto old = std::find_if(before.begin(), before.end(), [&](const auto& entry) {
            return entry.first == testing_support::hostFile(file).generic_string();
        });
        if (now && (old == before.end() || old->second != *now)) written[file] = *now;
    }
    EXPECT_EQ(planned, written);
}

INSTANTIATE_TEST_SUITE_P(Installs, DryRunMatchesInstall, testing::Bool(),
                         [](const auto& info) { return info.param ? "WithReadOnlySettings" : "AllSteps"; });

struct DiffCase {
    const char* name;
    std::vector<std::string> before, after;
    std::string diff;
};

void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.name; }

const DiffCase kDiffCases[] = {
    {"EqualListsGiveNoDiff", {"a", "b"}, {"a", "b"}, ""},
    {"ChangedLineWithContext",
     {"1", "2", "3", "4", "5", "6", "7"}, {"1", "2", "3", "x", "5", "6", "7"},
     "--- old\n+++ new\n@@ -1,7 +1,7 @@\n 1\n 2\n 3\n-4\n+x\n 5\n 6\n 7\n"},
    {"FarApartChangesMakeTwoHunks",
     {"a", "1", "2", "3", "4", "5", "6", "7", "8", "b"}, {"A", "1", "2", "3", "4", "5", "6", "7", "8", "B"},
     "--- old\n+++ new\n@@ -1,4 +1,4 @@\n-a\n+A\n 1\n 2\n 3\n@@ -7,4 +7,4 @@\n 6\n 7\n 8\n-b\n+B\n"},
    {"NewFileIsAllAdded", {}, {"a", "b"}, "--- old\n+++ new\n@@ -0,0 +1,2 @@\n+a\n+b\n"},
};

class UnifiedDiff : public testing::TestWithParam<DiffCase> {};

TEST_P(UnifiedDiff, ShowsTheChanges) {
    const DiffCase& c = GetParam();
    EXPECT_EQ(unifiedDiff("old", "new", c.before, c.after), c.diff);
}

INSTANTIATE_TEST_SUITE_P(Lines, UnifiedDiff, testing::ValuesIn(kDiffCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer

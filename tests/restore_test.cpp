// Restores: the settings files back as before the last install, or as the add-on shipped them,
// each as one transaction whose backups let it be undone.
#include "files.h"
#include "fixture.h"
#include "install.h"
#include "ownfiles.h"
#include "parts.h"
#include "restore.h"
#include "rims.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace changer::restore_test {
namespace {

using testing_support::AddonFolder;

const std::vector<const Tool*> kBoth = {&kPartsChanger, &kTyreChanger};
const char* const kFiles[] = {kMainSettings, kMainBackup, kSecondarySettings, kSecondaryBackup};

using State = std::map<std::string, std::optional<std::string>>;

State state(const AddonFolder& folder) {
    State files;
    for (const char* file : kFiles) files[file] = folder.read(file);
    return files;
}

TEST(Restore, GoesOneInstallBackAndCanBeUndone) {
    AddonFolder folder;
    folder.writeAddon();
    const std::string shipped = *folder.read(kMainSettings), shippedSecondary = *folder.read(kSecondarySettings);
    const int first[] = {1, 1, 1, 1, 1, 1, 1, 1}, second[] = {2, 2, 3, 2, 2, 2, 2, 2}, rims[] = {4, 3, 2};
    ASSERT_TRUE(installParts(first).ok());
    ASSERT_TRUE(installParts(second).ok());
    const State beforeLast = {{kMainSettings, folder.read(kMainSettings)}, {kSecondarySettings, folder.read(kSecondarySettings)}};
    ASSERT_TRUE(installRims(rims).ok());
    const State last = state(folder);

    InstallReport report = restore(kBoth, RestoreFrom::Backups);
    ASSERT_TRUE(report.ok()) << describe(report.problems[0]);
    EXPECT_EQ(folder.read(kMainSettings), beforeLast.at(kMainSettings));
    EXPECT_EQ(folder.read(kMainBackup), last.at(kMainSettings));
    // The rims left the secondary file alone: it stays, and so does its older backup.
    EXPECT_EQ(folder.read(kSecondarySettings), last.at(kSecondarySettings));
    EXPECT_EQ(folder.read(kSecondaryBackup), last.at(kSecondaryBackup));

    ASSERT_TRUE(restore(kBoth, RestoreFrom::Backups).ok());
    EXPECT_EQ(state(folder), last);

    ASSERT_TRUE(restore(kBoth, RestoreFrom::Originals).ok());
    EXPECT_EQ(folder.read(kMainSettings), shipped);
    EXPECT_EQ(folder.read(kSecondarySettings), shippedSecondary);
    EXPECT_EQ(folder.read(kMainBackup), last.at(kMainSettings));
    EXPECT_EQ(folder.read(kSecondaryBackup), last.at(kSecondarySettings));
    // The originals stay as they are, whatever happens to the restored files.
    folder.write(kMainSettings, "edited by hand\r\n");
    EXPECT_EQ(folder.read(originalOf(kMainSettings)), shipped);
    // A file changed since (an update of the add-on) is the new version's original at the next
    // install; the first stays, under a name of its own.
    folder.write(kMainSettings, shipped + "; and once more\n");
    ASSERT_TRUE(installParts(first).ok());
    EXPECT_EQ(folder.read(originalOf(kMainSettings)), shipped + "; and once more\n");
    EXPECT_EQ(folder.read(earlierOriginalOf(kMainSettings, 1)), shipped);
    EXPECT_EQ(folder.read(originalOf(kSecondarySettings)), shippedSecondary);
}

TEST(Restore, RefusesWithNothingToRestoreFromAndChangesNothing) {
    AddonFolder folder;
    folder.writeAddon();
    const auto before = folder.snapshot();
    for (RestoreFrom from : {RestoreFrom::Backups, RestoreFrom::Originals}) {
        const InstallReport report = restore(kBoth, from);
        ASSERT_EQ(report.problems.size(), 1u);
        EXPECT_EQ(report.problems[0].message.rfind("there is nothing to restore", 0), 0u) << report.problems[0].message;
        EXPECT_EQ(outcome(report), "nothing was changed");
        EXPECT_EQ(folder.snapshot(), before);
    }
}

// ---- Whether there is anything to restore, before a restore is tried --------------------------

struct RestorableCase {
    const char* name;
    std::function<void(AddonFolder&)> make;  // from the add-on as it ships
    bool backups, originals;                 // what restorable() says
};

void PrintTo(const RestorableCase& c, std::ostream* os) { *os << c.name; }

const int kFirstParts[] = {1, 1, 1, 1, 1, 1, 1, 1};
const int kRims[] = {4, 3, 2};

void installBoth(AddonFolder&) {
    ASSERT_TRUE(installParts(kFirstParts).ok());
    ASSERT_TRUE(installRims(kRims).ok());
}

const RestorableCase kRestorableCases[] = {
    {"AsShippedNothing", [](AddonFolder&) {}, false, false},
    {"AfterAnInstallBoth", installBoth, true, true},
    {"AfterAnUndoItsUndo",
     [](AddonFolder& f) {
         installBoth(f);
         ASSERT_TRUE(restore(kBoth, RestoreFrom::Backups).ok());
     },
     true, true},
    {"OriginalsDeletedByHandOnlyTheBackups",
     [](AddonFolder& f) {
         installBoth(f);
         f.remove(originalOf(kMainSettings));
         f.remove(originalOf(kSecondarySettings));
     },
     true, false},
    {"TheLastChangesBackupDeletedOnlyTheOriginals",
     [](AddonFolder& f) {
         installBoth(f);
         f.remove(kMainBackup);  // the rims replaced the main file alone
     },
     false, true},
    {"ALastChangeFileThatCannotBeFollowedIsForTheRestoreToSay",
     [](AddonFolder& f) {
         installBoth(f);
         f.write(kLastChangeFile, "written by hand\n");
     },
     true, true},
};

class Restorable : public ::testing::TestWithParam<RestorableCase> {};

// What restorable() says agrees with what a restore does: it refuses with "nothing to restore"
// exactly where restorable() says false; and asking writes nothing.
TEST_P(Restorable, SaysWhetherARestoreHasAnythingToPutBack) {
    AddonFolder folder;
    folder.writeAddon();
    GetParam().make(folder);
    const auto before = folder.snapshot();
    EXPECT_EQ(restorable(kBoth, RestoreFrom::Backups), GetParam().backups);
    EXPECT_EQ(restorable(kBoth, RestoreFrom::Originals), GetParam().originals);
    EXPECT_EQ(folder.snapshot(), before);
    InstallOptions dryRun;
    dryRun.dryRun = true;
    for (RestoreFrom from : {RestoreFrom::Backups, RestoreFrom::Originals}) {
        const InstallReport report = restore(kBoth, from, dryRun);
        const bool nothing = std::any_of(report.problems.begin(), report.problems.end(), [](const Problem& p) {
            return p.message.rfind("there is nothing to restore", 0) == 0;
        });
        EXPECT_EQ(restorable(kBoth, from), !nothing) << (from == RestoreFrom::Backups ? "backups" : "originals");
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, Restorable, ::testing::ValuesIn(kRestorableCases),
                         [](const ::testing::TestParamInfo<RestorableCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::restore_test

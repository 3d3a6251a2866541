// A look at a name that fails (a stat, an lstat, a link's reading: a device error, a folder
// that cannot be searched) is never taken for "nothing is there": whichever one fails, an
// install or a restore either refuses and changes nothing, or completes and says so.
#include "fault_support.h"
#include "files.h"
#include "fixture.h"
#include "install.h"
#include "parts.h"
#include "restore.h"
#include "rims.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace changer::lookup_faults_test {
namespace {

using namespace testing_support;

const std::vector<const Tool*> kBoth = {&kPartsChanger, &kTyreChanger};

struct LookupCase {
    const char* name;
    bool hardLinks;
    std::function<void(AddonFolder&)> setup;
    std::function<InstallReport()> command;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

using Snapshot = std::vector<std::pair<std::string, std::string>>;

// The names whose bytes differ between two snapshots ("" when none do), so a failure is short.
std::string differing(const Snapshot& a, const Snapshot& b) {
    std::map<std::string, std::string> left(a.begin(), a.end()), right(b.begin(), b.end());
    std::string names;
    for (const auto& [name, bytes] : left)
        if (!right.count(name) || right[name] != bytes) names += (names.empty() ? "" : ", ") + name;
    for (const auto& [name, bytes] : right)
        if (!left.count(name)) names += (names.empty() ? "" : ", ") + name + " (new)";
    return names;
}

void addonWithOldBackup(AddonFolder& folder) {
    folder.writeAddon();
    // An old main backup and none of the secondary file: a target that is there, one that is made.
    folder.write(kMainBackup, "old backup\r\n");
}

void installedOnce(AddonFolder& folder) {
    folder.writeAddon();
    ASSERT_TRUE(installParts(std::vector<int>(8, 2).data()).ok());
}

void installedTwice(AddonFolder& folder) {
    installedOnce(folder);
    ASSERT_TRUE(installParts(kParts).ok());
}

// The main settings file edited since: a restore of the originals leaves it, and reads it to know.
void installedTwiceAndEdited(AddonFolder& folder) {
    installedTwice(folder);
    folder.write(kMainSettings, *folder.read(kMainSettings) + "; edited by hand\r\n");
}

InstallReport install() { return installParts(kParts); }
InstallReport restoreBackups() { return restore(kBoth, RestoreFrom::Backups); }
InstallReport restoreOriginals() { return restore(kBoth, RestoreFrom::Originals); }

const LookupCase kCases[] = {
    {"InstallByLink", true, addonWithOldBackup, install},
    {"InstallByCopy", false, addonWithOldBackup, install},
    {"RestoreOfTheBackupsByLink", true, installedTwice, restoreBackups},
    {"RestoreOfTheBackupsByCopy", false, installedTwice, restoreBackups},
    {"RestoreOfTheOriginalsByLink", true, installedTwice, restoreOriginals},
    {"RestoreOfTheOriginalsByCopy", false, installedTwice, restoreOriginals},
    {"RestoreOfTheOriginalsBesideAnEditByLink", true, installedTwiceAndEdited, restoreOriginals},
};

class FailedLookups : public testing::TestWithParam<LookupCase> {
protected:
    void SetUp() override { allowHardLinks(GetParam().hardLinks); }
    void TearDown() override {
        failLookup(0);
        allowHardLinks(true);
    }
};

TEST_P(FailedLookups, EachFailedLookRefusesWithNothingChangedOrTheCommandCompletes) {
    const LookupCase& c = GetParam();
    // The folder before the command, laid out once and written anew for each run (the setup's
    // installs would cost more than the command), and what the command leaves when every look
    // succeeds.
    Snapshot laidOut, done;
    {
        AddonFolder folder;
        c.setup(folder);
        laidOut = folder.snapshot();
        const InstallReport report = c.command();
        ASSERT_TRUE(report.ok()) << describe(report.problems.front());
        done = folder.snapshot();
    }
    const auto layOut = [&](AddonFolder& folder) {
        for (const auto& [name, bytes] : laidOut) folder.write(name, bytes);
    };
#ifdef _WIN32
    constexpr int kStride = 5;  // a look under Wine costs many times more: a sample
#else
    constexpr int kStride = 1;
#endif
    int refused = 0, completed = 0;
    // A refusal leaves the folder as laid out, which the snapshot proves: the next run takes it
    // as it is, without its lock file (which a fresh folder lacks), instead of a new one.
    std::unique_ptr<AddonFolder> kept;
    for (int n = 1;; n += kStride) {
        ASSERT_LT(n, 20000) << "the command still looked at names after 20000 looks";
        if (kept) {
            std::filesystem::remove(kLockFile);
        } else {
            kept = std::make_unique<AddonFolder>();
            layOut(*kept);
        }
        AddonFolder& folder = *kept;
        const Snapshot& before = laidOut;
        const std::uint64_t failuresBefore = lookupFailures();
        failLookup(n);
        const InstallReport report = c.command();
        failLookup(0);
        if (lookupFailures() == failuresBefore) {
            // Past the command's last look: it must have run as without faults.
            ASSERT_TRUE(report.ok()) << "look " << n << ": " << describe(report.problems.front());
            EXPECT_EQ(differing(folder.snapshot(), done), "") << "look " << n;
            break;
        }
        if (!report.ok()) {
            ++refused;
            EXPECT_EQ(outcome(report), "nothing was changed") << "look " << n << ": " << describe(report.problems.front());
            const std::string changed = differing(folder.snapshot(), before);
            EXPECT_EQ(changed, "") << "look " << n << ": " << describe(report.problems.front());
            if (!changed.empty()) kept.reset();
            continue;
        }
        // Completed: every chosen file is in place; what it could not tidy is the next
        // command's to remove.
        ++completed;
        InstallReport next;
        EXPECT_TRUE(finishUnfinished(kBoth, next)) << "look " << n << ": " << describe(next.problems.front());
        EXPECT_EQ(differing(folder.snapshot(), done), "") << "look " << n;
        kept.reset();
    }
    std::printf("%d looks refused the command, %d let it complete\n", refused, completed);
    EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, FailedLookups, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::lookup_faults_test

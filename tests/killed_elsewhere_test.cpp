// A change killed before each of its moves, then its folder found again as a player finds it:
// as it was left, copied to a new folder (a backup of the game folder, a new disk: every file a
// new file, hard links apart), or on its volume unmounted and mounted again (an unplugged stick,
// a reboot; FAT and exFAT number their files anew). The next command leaves every file as before
// the change, with nothing of the change left and no two names one file. POSIX: the change runs
// in a child process that dies as a kill would.
#ifndef _WIN32

#include "fault_support.h"
#include "files.h"
#include "install.h"
#include "parts.h"
#include "restore.h"
#include "test_tools.h"
#include "transaction.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace changer::killed_elsewhere_test {
namespace {

namespace fs = std::filesystem;
using testing_support::AddonFolder;
using testing_support::Change;

// The remount: a shell command that unmounts the volume the test folders live on and mounts it
// again (scripts/filesystems sets it per file system); without it those cases are skipped.
constexpr char kRemountVariable[] = "CHANGER_REMOUNT";

enum class Then { AsLeft, Copied, Remounted };

// The folder a change is killed in.
enum class Folder {
    InstalledTwice,        // backups and originals of both settings files
    AFileTheInstallMade,   // the last install made the secondary settings file where there was none
};

struct Case {
    const char* name;
    Folder folder;
    Change change;
    bool links;
    Then then;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void prepare(AddonFolder& folder, Folder kind) {
    if (kind == Folder::InstalledTwice) return testing_support::writeInstalledTwice(folder);
    folder.writeAddon(testing_support::testTools());
    folder.remove(kSecondarySettings);
    ASSERT_TRUE(installParts(testing_support::kParts).ok());
}

std::size_t g_killAt;

// Runs the change in a child that dies before move `move`; true when it died.
bool killedAt(std::size_t move, const Case& c) {
    const pid_t child = fork();
    if (child == 0) {
        allowHardLinks(c.links);
        g_killAt = move;
        setBeforeMoveHook([](std::size_t at) {
            if (at == g_killAt) raise(SIGKILL);
        });
        _exit(testing_support::makeChange(c.change).ok() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status);
}

// The bytes of every file below `from`, in new files below `to` (by hand: fusefat refuses what
// std::filesystem::copy asks of it beyond the bytes).
void copyFiles(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        const fs::path there = to / fs::relative(entry.path(), from);
        if (entry.is_directory()) fs::create_directories(there);
        else std::ofstream(there, std::ios::binary) << testing_support::fileBytes(entry.path());
    }
}

// Every file of the folder made anew under its own name, as a copy of the folder makes them.
// (The folder itself is not renamed: fusefat loses a renamed folder's files.)
void copyInPlace(const fs::path& folder) {
    const fs::path copy = folder.string() + "-copy";
    fs::remove_all(copy);
    copyFiles(folder, copy);
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    copyFiles(copy, folder);
    fs::remove_all(copy);
}

// The names that share a file with another: none may, once a change is finished.
std::vector<std::string> sharedFiles(const fs::path& folder) {
    std::vector<std::string> shared;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        if (lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1)
            shared.push_back(entry.path().filename().string());
    }
    return shared;
}

class KilledThenFoundAgain : public testing::TestWithParam<Case> {};

TEST_P(KilledThenFoundAgain, EveryFileIsAsBeforeTheChange) {
    const Case& c = GetParam();
    const char* remount = std::getenv(kRemountVariable);
    if (c.then == Then::Remounted && (!remount || !*remount)) GTEST_SKIP() << kRemountVariable << " is not set: scripts/filesystems sets it";
    const std::vector<const Tool*> tools = testing_support::testTools();
    int kills = 0;
    for (std::size_t move = 0;; ++move) {
        AddonFolder folder;
        ASSERT_NO_FATAL_FAILURE(prepare(folder, c.folder));
        const auto before = folder.snapshot();
        if (!killedAt(move, c)) break;
        ++kills;
        if (c.then == Then::Copied) copyInPlace(folder.path());
        if (c.then == Then::Remounted) {
            fs::current_path("/");  // nothing of ours may hold the volume
            ASSERT_EQ(std::system(remount), 0) << remount;
            fs::current_path(folder.path());
        }
        InstallReport report;
        ASSERT_TRUE(finishUnfinished(tools, report)) << "move " << move << ": " << describe(report.problems[0]);
        EXPECT_EQ(folder.snapshot(), before) << "move " << move;
        EXPECT_EQ(sharedFiles(folder.path()), std::vector<std::string>()) << "move " << move;
    }
    EXPECT_GE(kills, 2);
}

constexpr Change kInstall = Change::Install, kRestore = Change::Restore, kOriginals = Change::RestoreOriginals;
constexpr Folder kTwice = Folder::InstalledTwice, kMade = Folder::AFileTheInstallMade;

const Case kCases[] = {
    // As left: restores by links (no kill may leave a file and its backup one file), and the
    // restore of a file the last install made, which goes in the restore's own moves.
    {"RestoreByLinks", kTwice, kRestore, true, Then::AsLeft},
    {"RestoreOfTheOriginalsByLinks", kTwice, kOriginals, true, Then::AsLeft},
    {"RestoreOfAFileTheInstallMadeByLinks", kMade, kRestore, true, Then::AsLeft},
    {"RestoreOfAFileTheInstallMadeByRenames", kMade, kRestore, false, Then::AsLeft},
    {"InstallByLinksCopied", kTwice, kInstall, true, Then::Copied},
    {"InstallByRenamesCopied", kTwice, kInstall, false, Then::Copied},
    {"RestoreByLinksCopied", kTwice, kRestore, true, Then::Copied},
    {"RestoreByRenamesCopied", kTwice, kRestore, false, Then::Copied},
    {"RestoreOfTheOriginalsCopied", kTwice, kOriginals, true, Then::Copied},
    {"RestoreOfAFileTheInstallMadeCopied", kMade, kRestore, true, Then::Copied},
    {"InstallByLinksRemounted", kTwice, kInstall, true, Then::Remounted},
    {"InstallByRenamesRemounted", kTwice, kInstall, false, Then::Remounted},
    {"RestoreByLinksRemounted", kTwice, kRestore, true, Then::Remounted},
    {"RestoreByRenamesRemounted", kTwice, kRestore, false, Then::Remounted},
    {"RestoreOfTheOriginalsRemounted", kTwice, kOriginals, false, Then::Remounted},
    {"RestoreOfAFileTheInstallMadeRemounted", kMade, kRestore, false, Then::Remounted},
};

INSTANTIATE_TEST_SUITE_P(Changes, KilledThenFoundAgain, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::killed_elsewhere_test

#endif

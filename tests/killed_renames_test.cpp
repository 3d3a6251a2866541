// Without hard links an old settings file becomes its backup by a rename, and a restore swaps a
// file and its backup by renames: a change killed before any of its moves is put back by the
// next command, every byte where it was, nothing of the change left (POSIX: the change runs in a
// child process that dies as a kill would); one whose file operation fails is put back at once.
#ifndef _WIN32

#include "files.h"
#include "fixture.h"
#include "install.h"
#include "parts.h"
#include "restore.h"
#include "test_tools.h"
#include "transaction.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace changer::killed_renames_test {
namespace {

using testing_support::AddonFolder;

std::size_t g_killAt;

enum class Change { Install, Restore, RestoreOriginals };

struct KillCase {
    const char* name;
    Change change;
};

class KilledRenames : public testing::TestWithParam<KillCase> {};

// Runs the change in a child without hard links that dies before move `move`; true when it died.
bool killedAt(std::size_t move, Change change, const std::vector<const Tool*>& tools) {
    const pid_t child = fork();
    if (child == 0) {
        allowHardLinks(false);
        g_killAt = move;
        setBeforeMoveHook([](std::size_t at) {
            if (at == g_killAt) raise(SIGKILL);
        });
        const int felni[] = {2, 2, 3, 2, 2, 2, 2, 2};
        const InstallReport report = change == Change::Install ? install(kPartsChanger, felni)
                                     : change == Change::Restore ? restore(tools, RestoreFrom::Backups)
                                                                 : restore(tools, RestoreFrom::Originals);
        _exit(report.ok() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status);
}

TEST_P(KilledRenames, NextCommandPutsEveryByteBack) {
    const std::vector<const Tool*> tools = testing_support::testTools();
    int kills = 0;
    for (std::size_t move = 0;; ++move) {
        AddonFolder folder;
        folder.writeAddon(tools);
        // Backups and originals of both settings files, and a last change to go back from.
        const int first[] = {1, 1, 1, 1, 1, 1, 1, 1}, second[] = {2, 1, 2, 1, 2, 1, 2, 1};
        ASSERT_TRUE(install(kPartsChanger, first).ok());
        ASSERT_TRUE(install(kPartsChanger, second).ok());
        const auto before = folder.snapshot();
        if (!killedAt(move, GetParam().change, tools)) break;
        ++kills;
        InstallReport report;
        ASSERT_TRUE(finishUnfinished(tools, report)) << "move " << move << ": " << describe(report.problems[0]);
        EXPECT_EQ(folder.snapshot(), before) << "move " << move;
    }
    EXPECT_GE(kills, 3);
}

// Whatever file operation fails, the change is put back in the same process: every byte where it was.
TEST_P(KilledRenames, EachFailingFileOperationChangesNothing) {
    const std::vector<const Tool*> tools = testing_support::testTools();
    int failures = 0;
    for (int n = 1; n < 200; ++n) {
        AddonFolder folder;
        folder.writeAddon(tools);
        const int first[] = {1, 1, 1, 1, 1, 1, 1, 1}, second[] = {2, 1, 2, 1, 2, 1, 2, 1};
        ASSERT_TRUE(install(kPartsChanger, first).ok());
        ASSERT_TRUE(install(kPartsChanger, second).ok());
        const auto before = folder.snapshot();
        allowHardLinks(false);
        failFileOperation(n);
        const int felni[] = {2, 2, 3, 2, 2, 2, 2, 2};
        const InstallReport report = GetParam().change == Change::Install ? install(kPartsChanger, felni)
                                     : GetParam().change == Change::Restore ? restore(tools, RestoreFrom::Backups)
                                                                            : restore(tools, RestoreFrom::Originals);
        failFileOperation(0);
        allowHardLinks(true);
        if (report.ok()) break;
        ++failures;
        EXPECT_EQ(outcome(report), "nothing was changed") << "operation " << n;
        EXPECT_EQ(folder.snapshot(), before) << "operation " << n;
    }
    EXPECT_GE(failures, 3);
}

const KillCase kCases[] = {
    {"InstallBackupsByRenames", Change::Install},
    {"RestoreSwapsByRenames", Change::Restore},
    {"RestoreOfTheOriginals", Change::RestoreOriginals},
};

INSTANTIATE_TEST_SUITE_P(Changes, KilledRenames, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::killed_renames_test

#endif

// Without hard links an old settings file becomes its backup by a rename, and a restore swaps a
// file and its backup by renames: a change killed before any of its moves is put back by the
// next command, every byte where it was, nothing of the change left (POSIX: the change runs in a
// child process that dies as a kill would). One whose file operation fails is put back at once
// (faults_test).
#ifndef _WIN32

#include "fault_support.h"
#include "files.h"
#include "install.h"
#include "test_tools.h"
#include "transaction.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace changer::killed_renames_test {
namespace {

using testing_support::AddonFolder;
using testing_support::Change;

std::size_t g_killAt;

struct KillCase {
    const char* name;
    Change change;
};

class KilledRenames : public testing::TestWithParam<KillCase> {};

// Runs the change in a child without hard links that dies before move `move`; true when it died.
bool killedAt(std::size_t move, Change change) {
    const pid_t child = fork();
    if (child == 0) {
        allowHardLinks(false);
        g_killAt = move;
        setBeforeMoveHook([](std::size_t at) {
            if (at == g_killAt) raise(SIGKILL);
        });
        _exit(testing_support::makeChange(change).ok() ? 0 : 1);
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
        ASSERT_NO_FATAL_FAILURE(testing_support::writeInstalledTwice(folder));
        const auto before = folder.snapshot();
        if (!killedAt(move, GetParam().change)) break;
        ++kills;
        InstallReport report;
        ASSERT_TRUE(finishUnfinished(tools, report)) << "move " << move << ": " << describe(report.problems[0]);
        EXPECT_EQ(folder.snapshot(), before) << "move " << move;
    }
    EXPECT_GE(kills, 3);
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

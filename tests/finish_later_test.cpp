// A change whose old files are freed after its outcome is said: by then every new file is in
// place and that is on disk; the folder stays locked until the clean-up is done, and a kill
// before it leaves the clean-up, never an undo, to the next command.
#include "files.h"
#include "finish_later.h"
#include "fixture.h"
#include "install.h"
#include "parts.h"
#include "restore.h"
#include "test_tools.h"
#include "transaction.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace changer::finish_later_test {
namespace {

using testing_support::AddonFolder;

const int kFirst[] = {1, 1, 1, 1, 1, 1, 1, 1}, kSecond[] = {2, 2, 3, 2, 2, 2, 2, 2};

bool hasLeftovers(const AddonFolder& folder) {
    for (const auto& [name, bytes] : folder.snapshot())
        if (name.find(".changer-") != std::string::npos || name == kUnfinishedRecord) return true;
    return false;
}

enum class Change { Install, Restore };

InstallReport run(Change change, bool later) {
    InstallOptions options;
    options.finishLater = later;
    options.lockWait = std::chrono::milliseconds(0);
    return change == Change::Install ? install(kPartsChanger, kSecond, options)
                                     : restore(testing_support::testTools(), RestoreFrom::Backups, options);
}

struct LaterCase {
    const char* name;
    Change change;
};

class FinishLater : public testing::TestWithParam<LaterCase> {
protected:
    // The folder after a first install, and as the change leaves it once complete.
    void SetUp() override {
        folder_.writeAddon();
        ASSERT_TRUE(install(kPartsChanger, kFirst).ok());
        ASSERT_TRUE(install(kPartsChanger, kFirst).ok());  // a backup the change frees
        before_ = folder_.snapshot();
        ASSERT_TRUE(run(GetParam().change, false).ok());
        after_ = folder_.snapshot();
        for (const auto& [name, bytes] : after_) std::filesystem::remove(folder_.path() / name);
        for (const auto& [name, bytes] : before_) folder_.write(name, bytes);
    }

    AddonFolder folder_;
    std::vector<std::pair<std::string, std::string>> before_, after_;
};

TEST_P(FinishLater, CompleteWhenSaidLockedUntilFreed) {
    InstallReport report = run(GetParam().change, true);
    ASSERT_TRUE(report.ok()) << describe(report.problems[0]);
    ASSERT_TRUE(report.finishing);
    EXPECT_TRUE(hasLeftovers(folder_));
    EXPECT_EQ(run(Change::Install, false).problems.at(0).fault, Fault::Busy);
    finishAfterReport(report);
    EXPECT_EQ(folder_.snapshot(), after_);
}

#ifndef _WIN32
TEST_P(FinishLater, KilledAfterItSaidSoTheNextCommandOnlyCleansUp) {
    const pid_t child = fork();
    if (child == 0) _exit(run(GetParam().change, true).ok() ? 0 : 1);  // no clean-up: as a kill
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(hasLeftovers(folder_));
    InstallReport report;
    ASSERT_TRUE(finishUnfinished(testing_support::testTools(), report)) << describe(report.problems[0]);
    EXPECT_EQ(folder_.snapshot(), after_);
}
#endif

const LaterCase kLaterCases[] = {{"Install", Change::Install}, {"Restore", Change::Restore}};

INSTANTIATE_TEST_SUITE_P(Changes, FinishLater, testing::ValuesIn(kLaterCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::finish_later_test

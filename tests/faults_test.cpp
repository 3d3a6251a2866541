// Faults while writing: whatever file operation fails, or the disk fills, every file an install
// writes holds its old bytes, and the failure is reported.
#include "fault_support.h"
#include "files.h"
#include "install.h"
#include "parts.h"
#include "transaction.h"

#include <gtest/gtest.h>

#include <algorithm>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace changer::faults_test {
namespace {

using namespace testing_support;

// Whatever file operation fails (a create, write, flush, close, link, copy, a record's append or
// any move), every file is put back: the folder holds every byte it held, and nothing else. With
// hard links, and without them (FAT), where old files are moved aside at their moves.
class InjectedFaults : public testing::TestWithParam<bool> {};

TEST_P(InjectedFaults, EachFailingFileOperationChangesNothing) {
    allowHardLinks(GetParam());
    const FaultLoop loop = failEachFileOperation(
        [](AddonFolder& folder) {
            folder.writeAddon();
            // An old main backup and none of the secondary file: targets that are there and one
            // that is made (the secondary file's original).
            folder.write(kMainBackup, "old backup\r\n");
        },
        [] { return installParts(kParts); });
    const int failures = loop.failures, duringMoves = loop.duringMoves;
    allowHardLinks(true);
    EXPECT_GE(failures, 20);
    // Each of the six moves (five files and the record of what was replaced) failed once, and
    // was put back, and so did a failed write of the record's last line; without links the old
    // main backup is moved aside first, and each settings file's old file becomes its backup by
    // a move of its own.
    EXPECT_EQ(duringMoves, GetParam() ? 7 : 8);
}

INSTANTIATE_TEST_SUITE_P(Backups, InjectedFaults, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ByLink" : "ByCopy"; });

#ifndef _WIN32
TEST(DiskFull, AFailedWriteKeepsTheSettingsFileAndIsReported) {
    AddonFolder folder;
    folder.writeAddon();
    // The new settings file must be larger than its backup, so only the splice hits the limit.
    std::string longWing = "-------------Wing---------------\n";
    for (int i = 0; i < 9; ++i) longWing += std::string(1000, 'w') + "\n";
    folder.write("ini\\wing\\on\\on.txt", longWing);
    const auto before = folder.read(kMainSettings);
    const auto all = folder.snapshot();
    const std::size_t limit = before->size() + 4096;

    const std::string result = inChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{limit, limit};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        std::string out;
        for (const Problem& p : installParts(kParts).problems) out += describe(p) + "\n";
        return out;
    });

    EXPECT_NE(result.find("Zarn_KMRB_XRT.ini: could not be written completely"), std::string::npos) << result;
    EXPECT_EQ(std::count(result.begin(), result.end(), '\n'), 1) << result;
    EXPECT_EQ(folder.snapshot(), all);
    EXPECT_FALSE(hasTemporaryFiles(folder));
}
#endif

}  // namespace
}  // namespace changer::faults_test

// Faults while writing: whatever file operation of an install or a restore fails, or the disk
// fills, every file it writes holds its old bytes, and the failure is reported.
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

// What the folder holds when the change runs.
enum class Before {
    // As shipped, beside an old main backup: targets that are there, and ones that are made (the
    // secondary file's backup and original).
    Shipped,
    // After two installs (writeInstalledTwice): every target there, the originals kept.
    InstalledTwice,
};

struct FaultCase {
    const char* name;
    Change change;
    Before before;
    // How many failures came once the change had begun to move files into place (each move
    // failed once, and was put back): with hard links, and without them (FAT, exFAT), where
    // backups are made by renames.
    int duringMovesByLinks, duringMovesByRenames;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

using Layout = std::vector<std::pair<std::string, std::string>>;

// The files of the folder before the change, laid out once: two installs for every one of the
// loop's fresh folders took most of its time (seconds a case under Wine).
Layout layOut(Before before) {
    AddonFolder folder;
    if (before == Before::InstalledTwice) {
        writeInstalledTwice(folder);
    } else {
        folder.writeAddon();
        folder.write(kMainBackup, "old backup\r\n");
    }
    return folder.snapshot();
}

// Whether the file system under the tests' folders makes hard links: FAT and exFAT make none,
// and there a change asked for links makes its backups by renames.
bool makesHardLinks() {
    AddonFolder folder;
    folder.write("linked", "");
    std::error_code error;
    std::filesystem::create_hard_link("linked", "link", error);
    return !error;
}

std::size_t g_movesBegun = 0;

// How often the change failed as its file operations were failed one by one, and how many of
// those failures came once it had begun to move files into place.
struct FaultLoop {
    int failures = 0, duringMoves = 0;
};

// Fails the change's first file operation, then its second, and so on, each time in a fresh
// folder that holds `start`, until it no longer meets a failing one: every failure must be said
// as one write error and leave every byte of the folder as it was.
FaultLoop failEachFileOperation(const Layout& start, Change change) {
    FaultLoop loop;
    for (int n = 1; n < 500; ++n) {
        AddonFolder folder;
        for (const auto& [file, bytes] : start) folder.write(file, bytes);
        const auto before = folder.snapshot();
        g_movesBegun = 0;
        setBeforeMoveHook([](std::size_t) { ++g_movesBegun; });
        failFileOperation(n);
        const InstallReport report = makeChange(change);
        failFileOperation(0);
        setBeforeMoveHook(nullptr);
        if (report.ok()) return loop;  // n is past the change's last file operation
        ++loop.failures;
        if (g_movesBegun > 0) ++loop.duringMoves;
        EXPECT_EQ(report.problems.size(), 1u) << "operation " << n << ": " << describe(report.problems.back());
        EXPECT_EQ(report.problems[0].fault, Fault::WriteError) << "operation " << n;
        EXPECT_EQ(outcome(report), "nothing was changed") << "operation " << n;
        EXPECT_EQ(folder.snapshot(), before) << "operation " << n;
    }
    ADD_FAILURE() << "the change still failed after 500 operations";
    return loop;
}

// Whatever file operation fails (a create, write, flush, close, link, copy, a record's append or
// any move), every file is put back: the folder holds every byte it held, and nothing else. Each
// change with hard links and without them.
class InjectedFaults : public testing::TestWithParam<std::tuple<FaultCase, bool>> {
protected:
    void SetUp() override { allowHardLinks(hardLinks()); }
    void TearDown() override { allowHardLinks(true); }
    const FaultCase& change() const { return std::get<0>(GetParam()); }
    bool hardLinks() const { return std::get<1>(GetParam()); }
};

TEST_P(InjectedFaults, EachFailingFileOperationChangesNothing) {
    const Layout start = layOut(change().before);
    ASSERT_FALSE(HasFatalFailure());
    const FaultLoop loop = failEachFileOperation(start, change().change);
    EXPECT_GE(loop.failures, 20);
    EXPECT_EQ(loop.duringMoves, hardLinks() && makesHardLinks() ? change().duringMovesByLinks
                                                                : change().duringMovesByRenames);
}

// The moves: each file the change writes, and the record of what it replaced (for the next
// restore); one failure more is a failed write of the transaction record's last line. Without
// links, an old file that no earlier move has carried off (a settings file's goes straight to
// its backup's name) is first moved aside by a move of its own: the old backups, and the old
// record of what was replaced.
const FaultCase kFaultCases[] = {
    // Settings files, backups and the secondary file's original, the record: six moves; and the
    // old main backup moved aside.
    {"FirstInstall", Change::Install, Before::Shipped, 7, 8},
    // Settings files and backups, the record: five moves, the originals kept as they are; and
    // both old backups and the old record moved aside.
    {"LaterInstall", Change::Install, Before::InstalledTwice, 6, 9},
    // Each settings file and its backup swap names, the record: five moves.
    {"Restore", Change::Restore, Before::InstalledTwice, 6, 9},
    // Copies of the originals, the settings files backed up, the record: five moves.
    {"RestoreOfTheOriginals", Change::RestoreOriginals, Before::InstalledTwice, 6, 9},
};

INSTANTIATE_TEST_SUITE_P(Changes, InjectedFaults, testing::Combine(testing::ValuesIn(kFaultCases), testing::Bool()),
                         [](const auto& info) {
                             return std::get<0>(info.param).name +
                                    std::string(std::get<1>(info.param) ? "ByLinks" : "ByRenames");
                         });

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

// Faults while writing: every file an install writes holds either its old or its new bytes,
// whatever fails and whenever the process dies, and every failure is reported.
#include "files.h"
#include "fixture.h"
#include "install.h"
#include "parts.h"
#include "rims.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <thread>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace changer {
namespace {

using testing_support::AddonFolder;

const int kParts[] = {2, 2, 3, 2, 2, 2, 2, 2};
const char* const kWritten[] = {kMainSettings, kMainBackup, kSecondarySettings, kSecondaryBackup};

using Files = std::map<std::string, std::optional<std::string>>;

Files writtenFiles(const AddonFolder& folder) {
    Files files;
    for (const char* file : kWritten) files[file] = folder.read(file);
    return files;
}

bool hasTemporaryFiles(const AddonFolder& folder) {
    for (const auto& [name, bytes] : folder.snapshot())
        if (name.find(".changer-") != std::string::npos) return true;
    return false;
}

TEST(InjectedFaults, EachFailingFileOperationKeepsEveryFileWholeAndIsReported) {
    Files after;
    {
        AddonFolder clean;
        clean.writeAddon();
        ASSERT_TRUE(installParts(kParts).ok());
        after = writtenFiles(clean);
    }
    int failures = 0;
    for (int n = 1; n < 500; ++n) {
        AddonFolder folder;
        folder.writeAddon();
        folder.write(kMainBackup, "old backup\r\n");
        const Files before = writtenFiles(folder);

        failFileOperation(n);
        const InstallReport report = installParts(kParts);
        failFileOperation(0);
        if (report.ok()) break;  // n is past the install's last file operation
        ++failures;

        ASSERT_EQ(report.problems.size(), 1u) << "operation " << n;
        EXPECT_EQ(report.problems[0].fault, Fault::WriteError);
        const Files now = writtenFiles(folder);
        for (const char* file : kWritten)
            EXPECT_TRUE(now.at(file) == before.at(file) || now.at(file) == after.at(file)) << file << ", operation " << n;
        // The step that failed left its file as it was.
        EXPECT_EQ(now.at(report.problems[0].file), before.at(report.problems[0].file)) << "operation " << n;
        EXPECT_FALSE(hasTemporaryFiles(folder)) << "operation " << n;
    }
    // Create, write, flush, close and move of four files.
    EXPECT_GE(failures, 20);
}

#ifdef _WIN32

TEST(HeldFiles, ALockedSettingsFileIsReportedAndKept) {
    AddonFolder folder;
    folder.writeAddon();
    const auto before = folder.read(kMainSettings);
    // Like an editor that keeps the file open without letting it be replaced.
    const HANDLE holder = CreateFileA(kMainSettings, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    setLockRetryBudget(std::chrono::milliseconds(100));
    const int rims[] = {1, 2, 1};
    const InstallReport report = installRims(rims);
    CloseHandle(holder);
    setLockRetryBudget(std::chrono::milliseconds(2000));

    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0].fault, Fault::Locked);
    EXPECT_EQ(report.problems[0].file, kMainSettings);
    EXPECT_EQ(folder.read(kMainSettings), before);
    EXPECT_FALSE(hasTemporaryFiles(folder));
    EXPECT_TRUE(installRims(rims).ok());
}

#else

// Runs `body` in a child process and returns what it wrote to the pipe.
template <class Body>
std::string inChild(Body body) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string out = body();
        if (write(fds[1], out.data(), out.size()) < 0) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

TEST(DiskFull, AFailedWriteKeepsTheSettingsFileAndIsReported) {
    AddonFolder folder;
    folder.writeAddon();
    // The new settings file must be larger than its backup, so only the splice hits the limit.
    std::string longWing = "-------------Wing---------------\n";
    for (int i = 0; i < 9; ++i) longWing += std::string(1000, 'w') + "\n";
    folder.write("ini\\wing\\on\\on.txt", longWing);
    const auto before = folder.read(kMainSettings);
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
    EXPECT_EQ(folder.read(kMainSettings), before);
    EXPECT_EQ(folder.read(kMainBackup)->size(), before->size() + std::count(before->begin(), before->end(), '\n'));
    EXPECT_FALSE(hasTemporaryFiles(folder));
}

TEST(Crash, KilledInstallLeavesTheSettingsFileOldOrNew) {
    AddonFolder folder;
    folder.writeAddon();
    // Large enough that a kill lands in the middle of the writing.
    std::string filler;
    for (int i = 0; filler.size() < (24u << 20); ++i) filler += "Filler" + std::to_string(i) + "=some ordinary value\r\n";
    const std::string old = *folder.read(kMainSettings) + filler;
    folder.write(kMainSettings, old);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(installParts(kParts).ok());
    const auto duration = std::chrono::steady_clock::now() - start;
    const std::string fresh = *folder.read(kMainSettings);
    ASSERT_NE(old, fresh);

    // Kills spread over the time one install takes here; the last round lets it finish.
    std::mt19937 random(12345);
    int sawOld = 0, sawNew = 0;
    constexpr int kRounds = 9;
    for (int round = 0; round < kRounds; ++round) {
        folder.write(kMainSettings, old);
        const auto delay = round + 1 == kRounds ? 3 * duration : duration * static_cast<int>(random() % 90) / 100;
        const pid_t pid = fork();
        if (pid == 0) _exit(installParts(kParts).ok() ? 0 : 1);
        std::this_thread::sleep_for(delay);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        const auto now = folder.read(kMainSettings);
        ASSERT_TRUE(now == old || now == fresh) << "round " << round << ": " << (now ? now->size() : 0) << " bytes";
        (now == old ? sawOld : sawNew)++;
        // A killed process cannot clean up: its temporary file is all that may be left.
        for (const auto& [name, bytes] : folder.snapshot())
            if (name.find(".changer-") != std::string::npos) std::filesystem::remove(folder.path() / name);
    }
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

// Host quirks off Windows: the tables' names are found without regard to case, and a replaced
// file keeps its permissions and stays where a link points.
TEST(PosixHost, FindsNamesWithOtherCaseAndRewritesThem) {
    AddonFolder folder;
    folder.writeAddon();
    std::filesystem::rename("ini/wheels/tarmac", "ini/wheels/TARMAC");
    std::filesystem::rename("ini/wheels/TARMAC/ats.txt", "ini/wheels/TARMAC/ATS.TXT");
    std::filesystem::rename(kMainSettings, "zarn_kmrb_xrt.INI");
    const int rims[] = {3, 1, 1};
    const InstallReport report = installRims(rims);
    ASSERT_TRUE(report.ok()) << describe(report.problems[0]);
    EXPECT_FALSE(std::filesystem::exists(kMainSettings));
    EXPECT_NE(folder.read("zarn_kmrb_xrt.INI")->find("|ATS|"), std::string::npos);
}

TEST(PosixHost, KeepsPermissionsAndLinks) {
    AddonFolder folder;
    folder.writeAddon();
    std::filesystem::create_directory("real");
    std::filesystem::rename(kMainSettings, "real/settings.ini");
    std::filesystem::create_symlink("real/settings.ini", kMainSettings);
    chmod("real/settings.ini", 0640);
    const int rims[] = {1, 1, 1};
    ASSERT_TRUE(installRims(rims).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(kMainSettings));
    struct stat st;
    ASSERT_EQ(stat("real/settings.ini", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(folder.read("real\\settings.ini")->find("|Speedline|"), std::string::npos);
}

#endif

}  // namespace
}  // namespace changer

// Faults while writing: every file an install writes holds either its old or its new bytes,
// whatever fails and whenever the process dies, and every failure is reported.
#include "files.h"
#include "fixture.h"
#include "install.h"
#include "install_child.h"
#include "parts.h"
#include "rims.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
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

TEST(InjectedFaults, EachFailingFileOperationChangesNothingOrNamesWhatChanged) {
    Files after;
    {
        AddonFolder clean;
        clean.writeAddon();
        clean.write(kMainBackup, "old backup\r\n");
        ASSERT_TRUE(installParts(kParts).ok());
        after = writtenFiles(clean);
    }
    int failures = 0, duringMoves = 0;
    for (int n = 1; n < 500; ++n) {
        AddonFolder folder;
        folder.writeAddon();
        folder.write(kMainBackup, "old backup\r\n");
        const auto before = folder.snapshot();
        const Files old = writtenFiles(folder);

        failFileOperation(n);
        const InstallReport report = installParts(kParts);
        failFileOperation(0);
        if (report.ok()) break;  // n is past the install's last file operation
        ++failures;

        ASSERT_EQ(report.problems.size(), 1u) << "operation " << n;
        EXPECT_EQ(report.problems[0].fault, Fault::WriteError);
        EXPECT_FALSE(hasTemporaryFiles(folder)) << "operation " << n;
        if (report.written.empty()) {
            EXPECT_EQ(folder.snapshot(), before) << "operation " << n;
            continue;
        }
        // A move failed: the files before it are new, the rest old, and the report says which.
        ++duringMoves;
        const Files now = writtenFiles(folder);
        for (const std::string& file : report.written) EXPECT_EQ(now.at(file), after.at(file)) << file << ", operation " << n;
        for (const std::string& file : report.kept) EXPECT_EQ(now.at(file), old.at(file)) << file << ", operation " << n;
        EXPECT_EQ(report.written.size() + report.kept.size(), 4u);
    }
    // Create, write, flush and close of four files, then their moves.
    EXPECT_GE(failures, 20);
    EXPECT_EQ(duringMoves, 3);  // a failed first move changes nothing
}

// Installs of both tools at once, each in its own process, in one folder: the result is always
// that of one install after the other, and each says it installed.
// A child install and the file that takes what it prints, so that a failing child's own words
// reach the test's message.
struct Child {
#ifdef _WIN32
    HANDLE process = nullptr;
#else
    pid_t process = -1;
#endif
    std::filesystem::path log;
    std::string startError;
};

// Starts install_child, beside this test program, to install `tool` with `felni` in the current folder.
Child startInstall(const std::string& tool, const std::string& felni) {
    using testing_support::kChildInstallVariable;
    static int started = 0;
    // Unique per process too: rand() repeats its numbers in every run, and two runs at once (two
    // builds' tests) would write and remove each other's logs.
    static const unsigned run = std::random_device{}();
    Child child;
    child.log = std::filesystem::temp_directory_path() /
                ("changer-child-" + std::to_string(run) + "-" + std::to_string(started++) + ".log");
#ifdef _WIN32
    SetEnvironmentVariableA(kChildInstallVariable, (tool + " " + felni).c_str());
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string program = (std::filesystem::path(self).parent_path() / testing_support::kChildProgram).string();
    std::string command = "\"" + program + "\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE log = CreateFileW(child.log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = log;
    startup.hStdError = log;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        CloseHandle(process.hThread);
        child.process = process.hProcess;
    } else {
        child.startError = "CreateProcess failed with error " + std::to_string(GetLastError());
    }
    if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
    SetEnvironmentVariableA(kChildInstallVariable, nullptr);
#else
    // Spawned, not forked: a fork copies the page tables of this (under ASan, huge) process only
    // for the exec to throw them away.
    const std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / testing_support::kChildProgram).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, child.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(testing_support::kChildProgram), nullptr};
    setenv(kChildInstallVariable, (tool + " " + felni).c_str(), 1);
    const int error = posix_spawn(&child.process, program.c_str(), &actions, nullptr, argv, environ);
    unsetenv(kChildInstallVariable);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        child.process = -1;
        child.startError = "posix_spawn failed: " + std::string(std::strerror(error));
    }
#endif
    return child;
}

// The child's exit status and what it printed.
struct Ended {
    int status;
    std::string printed;
    bool ranOurCode() const { return printed.find(testing_support::kChildStarted) != std::string::npos; }
};

Ended waitFor(const Child& child) {
    Ended ended{1, child.startError};
#ifdef _WIN32
    if (child.process) {
        WaitForSingleObject(child.process, INFINITE);
        DWORD code = 1;
        GetExitCodeProcess(child.process, &code);
        CloseHandle(child.process);
        ended.status = static_cast<int>(code);
    }
#else
    if (child.process > 0) {
        int status = 0;
        waitpid(child.process, &status, 0);
        ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
#endif
    std::ifstream in(child.log, std::ios::binary);
    ended.printed += std::string(std::istreambuf_iterator<char>(in), {});
    in.close();
    std::error_code ignored;
    std::filesystem::remove(child.log, ignored);
    return ended;
}

// Runs the installs at once and waits for all. Now and then Wine fails to start a process
// before any of our code runs; such a child is started again (its install then follows the
// others') instead of being taken for an install that failed.
std::vector<Ended> runTogether(const std::vector<std::pair<std::string, std::string>>& jobs) {
    std::vector<Child> children;
    for (const auto& [tool, felni] : jobs) children.push_back(startInstall(tool, felni));
    std::vector<Ended> ended;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        ended.push_back(waitFor(children[i]));
        for (int again = 0; again < 3 && !ended.back().ranOurCode(); ++again) {
            std::fprintf(stderr, "a child install did not start (exit %d): %s\nstarting it again\n", ended.back().status,
                         ended.back().printed.c_str());
            ended.back() = waitFor(startInstall(jobs[i].first, jobs[i].second));
        }
    }
    return ended;
}

TEST(ConcurrentInstalls, SerialiseInOneFolder) {
#ifdef _WIN32
    constexpr int kPairs = 8;
#else
    constexpr int kPairs = 100;
#endif
    AddonFolder folder;
    folder.writeAddon();
    const int otherParts[] = {1, 1, 1, 1, 1, 1, 1, 1}, rims[] = {4, 3, 2};
    // Both serial orders, for the parts and rims pair and for two parts installs.
    ASSERT_TRUE(installParts(kParts).ok());
    ASSERT_TRUE(installRims(rims).ok());
    const Files partsAndRims = writtenFiles(folder);
    ASSERT_TRUE(installParts(otherParts).ok());
    const Files otherAfterParts = writtenFiles(folder);
    ASSERT_TRUE(installParts(kParts).ok());
    const Files partsAfterOther = writtenFiles(folder);

    for (int pair = 0; pair < kPairs; ++pair) {
        ASSERT_TRUE(installParts(otherParts).ok());
        for (const Ended& ended : runTogether({{"rims", "4 3 2"}, {"parts", "2 2 3 2 2 2 2 2"}}))
            EXPECT_EQ(ended.status, 0) << "pair " << pair << ":\n" << ended.printed;
        EXPECT_EQ(writtenFiles(folder).at(kMainSettings), partsAndRims.at(kMainSettings)) << "pair " << pair;

        for (const Ended& ended : runTogether({{"parts", "1 1 1 1 1 1 1 1"}, {"parts", "2 2 3 2 2 2 2 2"}}))
            EXPECT_EQ(ended.status, 0) << "pair " << pair << ":\n" << ended.printed;
        const Files now = writtenFiles(folder);
        EXPECT_TRUE(now == otherAfterParts || now == partsAfterOther) << "pair " << pair;
    }
    EXPECT_FALSE(hasTemporaryFiles(folder));
}

TEST(ConcurrentInstalls, ASecondInstallGivesUpAfterItsWait) {
    AddonFolder folder;
    folder.writeAddon();
    const auto before = folder.snapshot();
    FolderLock holder;
    IoFailure why;
    ASSERT_TRUE(holder.acquire(std::chrono::milliseconds(0), why));
    // The child waits, shorter than the tools do, then gives up without touching anything.
    const Ended ended = runTogether({{"rims", "1 1 1 wait=200"}}).front();
    EXPECT_EQ(ended.status, 1);
    EXPECT_NE(ended.printed.find("another install is running in this folder"), std::string::npos) << ended.printed;
    EXPECT_EQ(folder.snapshot(), before);
}

// Temporary files a killed install left beside its targets: a later complete install removes
// those old enough not to belong to an install running now, and says so; nothing else goes.
#ifdef _WIN32
constexpr char kLead[] = "~";
#else
constexpr char kLead[] = ".";
#endif

enum class Run { Install, RefusedInstall, DryRun };

struct LeftoverCase {
    const char* name;
    std::string leftover;
    bool old;
    Run run;
    const char* note;  // the install's note on it; null for none
};

void PrintTo(const LeftoverCase& c, std::ostream* out) { *out << c.name; }

class Leftovers : public testing::TestWithParam<LeftoverCase> {};

TEST_P(Leftovers, GoOnlyWithACompleteInstall) {
    const LeftoverCase& c = GetParam();
    AddonFolder folder;
    folder.writeAddon();
    folder.write(c.leftover, "half a file");
    if (c.old)
        std::filesystem::last_write_time(folder.path() / c.leftover,
                                         std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    // A chosen snippet gone: the install refuses before anything is written.
    if (c.run == Run::RefusedInstall) folder.remove(kPartsChanger.groups[0].options[kParts[0] - 1].snippet);

    InstallOptions options;
    options.dryRun = c.run == Run::DryRun;
    const InstallReport report = install(kPartsChanger, kParts, options);
    EXPECT_EQ(report.ok(), c.run != Run::RefusedInstall);
    const bool removed = c.note && std::string(c.note) == "removed";
    EXPECT_EQ(folder.read(c.leftover).has_value(), !removed);
    std::vector<std::string> expected;
    if (c.note) expected.push_back(std::string(c.note) + " " + c.leftover + ", left by an install that was interrupted");
    std::vector<std::string> notes;
    for (const std::string& note : report.notes)
        if (note.find("left by") != std::string::npos) notes.push_back(note);
    EXPECT_EQ(notes, expected);
}

const LeftoverCase kLeftoverCases[] = {
    {"OldBesideTheSettingsFileIsRemoved", kLead + std::string(kMainSettings) + ".changer-4242-0.tmp", true, Run::Install, "removed"},
    {"OldBesideABackupIsRemoved", kLead + std::string(kSecondaryBackup) + ".changer-7-12.tmp", true, Run::Install, "removed"},
    {"RecentOneMayBeARunningInstallsAndStays", kLead + std::string(kMainSettings) + ".changer-4242-0.tmp", false, Run::Install, nullptr},
    {"RefusedInstallLeavesIt", kLead + std::string(kMainSettings) + ".changer-4242-0.tmp", true, Run::RefusedInstall, nullptr},
    {"DryRunOnlySaysItWouldGo", kLead + std::string(kMainSettings) + ".changer-4242-0.tmp", true, Run::DryRun, "would remove"},
    {"LookAlikeWithoutTheLeadStays", std::string(kMainSettings) + ".changer-4242-0.tmp", true, Run::Install, nullptr},
    {"LookAlikeWithOtherNumbersStays", kLead + std::string(kMainSettings) + ".changer-old-1.tmp", true, Run::Install, nullptr},
    {"LookAlikeOfAnotherFileStays", kLead + std::string("notes.txt.changer-1-1.tmp"), true, Run::Install, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Killed, Leftovers, testing::ValuesIn(kLeftoverCases),
                         [](const auto& info) { return std::string(info.param.name); });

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
    EXPECT_EQ(outcome(report), "nothing was changed");
    EXPECT_EQ(folder.read(kMainSettings), before);
    EXPECT_FALSE(hasTemporaryFiles(folder));
    EXPECT_TRUE(installRims(rims).ok());
}

// A user whose name the code page cannot spell (a Polish name on a Western system) still gets
// a dry run: its temporary folder lies under that name.
TEST(WindowsHost, DryRunWorksUnderATempFolderOutsideTheCodePage) {
    const std::filesystem::path user = std::filesystem::temp_directory_path() / L"U\u0141ukasz-\u4E2D";
    std::filesystem::create_directories(user);
    const std::wstring temp = user.wstring();
    AddonFolder folder;
    folder.writeAddon();
    wchar_t saved[MAX_PATH + 1] = L"";
    GetEnvironmentVariableW(L"TMP", saved, MAX_PATH + 1);
    SetEnvironmentVariableW(L"TMP", temp.c_str());
    SetEnvironmentVariableW(L"TEMP", temp.c_str());
    InstallOptions dry;
    dry.dryRun = true;
    const InstallReport report = install(kPartsChanger, kParts, dry);
    SetEnvironmentVariableW(L"TMP", saved);
    SetEnvironmentVariableW(L"TEMP", saved);
    for (const Problem& p : report.problems) ADD_FAILURE() << describe(p);
    ASSERT_FALSE(report.prepared.empty());
    for (const PreparedFile& file : report.prepared) {
        std::ifstream in(file.prepared, std::ios::binary);
        EXPECT_TRUE(in.good()) << file.prepared;
    }
    std::error_code ignored;
    std::filesystem::remove_all(user, ignored);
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

TEST(Crash, KilledInstallLeavesEveryFileOldOrNew) {
    AddonFolder folder;
    folder.writeAddon();
    // Large enough that a kill lands in the middle of the writing.
    std::string filler;
    for (int i = 0; filler.size() < (24u << 20); ++i) filler += "Filler" + std::to_string(i) + "=some ordinary value\r\n";
    folder.write(kMainSettings, *folder.read(kMainSettings) + filler);
    folder.write(kMainBackup, "old backup\r\n");
    folder.write(kSecondaryBackup, "old secondary backup\r\n");
    const auto pristine = folder.snapshot();
    const Files old = writtenFiles(folder);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(installParts(kParts).ok());
    const auto duration = std::chrono::steady_clock::now() - start;
    const Files fresh = writtenFiles(folder);

    const auto restore = [&] {
        for (const auto& [name, bytes] : folder.snapshot())
            if (name.find(".changer-") != std::string::npos) std::filesystem::remove(folder.path() / name);
        for (const char* file : kWritten) folder.write(file, *old.at(file));
    };
    const auto checkWhole = [&](const std::string& when) {
        const Files now = writtenFiles(folder);
        for (const char* file : kWritten)
            ASSERT_TRUE(now.at(file) == old.at(file) || now.at(file) == fresh.at(file)) << when << ": " << file;
    };

    // Kills spread over the time one install takes here; the last round lets it finish.
    std::mt19937 random(12345);
    int sawOld = 0, sawNew = 0;
    constexpr int kRounds = 9;
    for (int round = 0; round < kRounds; ++round) {
        restore();
        const auto delay = round + 1 == kRounds ? 3 * duration : duration * static_cast<int>(random() % 90) / 100;
        const pid_t pid = fork();
        if (pid == 0) _exit(installParts(kParts).ok() ? 0 : 1);
        std::this_thread::sleep_for(delay);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        checkWhole("round " + std::to_string(round));
        (writtenFiles(folder).at(kMainSettings) == old.at(kMainSettings) ? sawOld : sawNew)++;
    }
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);

    // A kill just before each move: the files moved so far are new, the others old.
    for (std::size_t move = 0; move < 4; ++move) {
        restore();
        static std::size_t killAt;
        killAt = move;
        const pid_t pid = fork();
        if (pid == 0) {
            setBeforeMoveHook([](std::size_t m) {
                if (m == killAt) raise(SIGKILL);
            });
            _exit(installParts(kParts).ok() ? 0 : 1);
        }
        waitpid(pid, nullptr, 0);
        checkWhole("kill before move " + std::to_string(move));
        const Files now = writtenFiles(folder);
        std::size_t newFiles = 0;
        for (const char* file : kWritten) newFiles += now.at(file) == fresh.at(file) && fresh.at(file) != old.at(file);
        EXPECT_EQ(newFiles, move) << "kill before move " << move;
    }
    restore();
    EXPECT_EQ(folder.snapshot(), pristine);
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

// A folder where no new file can be made: the dry run finds out without writing and tells what
// the install then meets. Root may write anywhere, so the child gives up root first.
TEST(ReadOnlyFolder, DryRunAndInstallAgree) {
    AddonFolder folder;
    folder.writeAddon();
    const auto before = folder.snapshot();
    const std::string result = inChild([&] {
        if (geteuid() == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) return std::string("cannot give up root");
        } else {
            chmod(folder.path().c_str(), 0555);
        }
        InstallOptions dry;
        dry.dryRun = true;
        std::string out;
        for (const Problem& p : install(kPartsChanger, kParts, dry).problems) out += describe(p) + "\n";
        out += "--\n";
        for (const Problem& p : installParts(kParts).problems) out += describe(p) + "\n";
        return out;
    });
    chmod(folder.path().c_str(), 0755);
    const auto split = result.find("--\n");
    ASSERT_NE(split, std::string::npos) << result;
    EXPECT_EQ(result.substr(0, split), result.substr(split + 3));
    EXPECT_NE(result.find("Zarn_KMRB_XRT-ini.bak: cannot be written (its folder: Permission denied)"), std::string::npos)
        << result;
    EXPECT_EQ(folder.snapshot(), before);
}

#ifdef __linux__
// Sets or clears a Linux attribute flag (chattr); false where the file system has none.
bool setAttribute(const std::filesystem::path& path, int flag, bool on) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | flag : flags & ~flag;
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
}

// An immutable file or an append-only folder stops the moves, not the writing before them:
// the install must refuse before anything changes, backups included.
TEST(PosixHost, RefusesImmutableFilesAndAppendOnlyFoldersBeforeWriting) {
    const std::pair<const char*, int> marks[] = {{kMainSettings, FS_IMMUTABLE_FL}, {".", FS_APPEND_FL}};
    for (const auto& [file, flag] : marks) {
        AddonFolder folder;
        folder.writeAddon();
        folder.write(kMainBackup, "old backup\r\n");
        const auto before = folder.snapshot();
        const std::filesystem::path path = folder.path() / file;
        if (!setAttribute(path, flag, true)) GTEST_SKIP() << "no chattr attributes on this file system";
        const InstallReport report = installParts(kParts);
        setAttribute(path, flag, false);
        ASSERT_FALSE(report.ok()) << file;
        EXPECT_EQ(report.problems[0].fault, Fault::ReadOnly) << file;
        EXPECT_EQ(outcome(report), "nothing was changed");
        EXPECT_EQ(folder.snapshot(), before) << file;
    }
}
#endif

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

    // A backup is no more open than the file it copies, whatever the old backup allowed.
    chmod(kSecondarySettings, 0600);
    chmod(kSecondaryBackup, 0644);
    ASSERT_TRUE(installParts(kParts).ok());
    ASSERT_EQ(stat(kSecondaryBackup, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

#endif

}  // namespace
}  // namespace changer

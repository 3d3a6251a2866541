// Faults while writing: every file an install writes holds either its old or its new bytes,
// whatever fails and whenever the process dies, and every failure is reported.
#include "files.h"
#include "fixture.h"
#include "install.h"
#include "install_child.h"
#include "transaction.h"
#include "parts.h"
#include "rims.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

std::size_t g_movesBegun = 0;

// Whatever file operation fails (a create, write, flush, close, link, copy, a record's append or
// any move), every file is put back: the folder holds every byte it held, and nothing else. With
// hard links, and without them (FAT), where old files are moved aside at their moves.
class InjectedFaults : public testing::TestWithParam<bool> {};

TEST_P(InjectedFaults, EachFailingFileOperationChangesNothing) {
    allowHardLinks(GetParam());
    int failures = 0, duringMoves = 0;
    for (int n = 1; n < 500; ++n) {
        AddonFolder folder;
        folder.writeAddon();
        // An old main backup and none of the secondary file: targets that are there and one
        // that is made (the secondary file's original).
        folder.write(kMainBackup, "old backup\r\n");
        const auto before = folder.snapshot();

        g_movesBegun = 0;
        setBeforeMoveHook([](std::size_t) { ++g_movesBegun; });
        failFileOperation(n);
        const InstallReport report = installParts(kParts);
        failFileOperation(0);
        setBeforeMoveHook(nullptr);
        if (report.ok()) break;  // n is past the install's last file operation
        ++failures;
        if (g_movesBegun > 0) ++duringMoves;
        ASSERT_EQ(report.problems.size(), 1u) << "operation " << n << ": " << describe(report.problems[1]);
        EXPECT_EQ(report.problems[0].fault, Fault::WriteError);
        EXPECT_EQ(outcome(report), "nothing was changed") << "operation " << n;
        EXPECT_EQ(folder.snapshot(), before) << "operation " << n;
    }
    allowHardLinks(true);
    EXPECT_GE(failures, 20);
    // Each of the five moves failed once, and was put back; without links the three old files
    // (main backup, both settings files) are moved aside first, a move each.
    EXPECT_EQ(duringMoves, GetParam() ? 5 : 8);
}

INSTANTIATE_TEST_SUITE_P(Backups, InjectedFaults, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ByLink" : "ByCopy"; });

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

// An install killed at any point: the next command that reads the folder puts every file back
// as it was before that install, and removes every file it made, the record included.
#ifdef _WIN32
constexpr char kLead[] = "~";
#else
constexpr char kLead[] = ".";
#endif

// Finish: what status and check do first; FinishByRims: a window of the other tool, which knows
// only its own files.
enum class Next { Finish, FinishByRims, Install, DryRun };

struct KillCase {
    const char* name;
    std::size_t move;  // killed before this move; the number of moves = after the last one
    Next next;
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }

class KilledInstall : public testing::TestWithParam<KillCase> {};

// Names of the files an install makes beside its targets, and its record.
std::vector<std::string> installsOwnFiles(const AddonFolder& folder) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : folder.snapshot())
        if (name.find(".changer-") != std::string::npos || name == kUnfinishedRecord) names.push_back(name);
    return names;
}

TEST_P(KilledInstall, NextCommandPutsEveryFileBack) {
    const KillCase& c = GetParam();
    AddonFolder folder;
    folder.writeAddon();  // no backups: the first install, which also keeps the originals
    const auto before = folder.snapshot();
    ASSERT_TRUE(installParts(kParts).ok());
    const auto installed = folder.snapshot();
    for (const auto& [name, bytes] : installed) std::filesystem::remove(folder.path() / name);
    for (const auto& [name, bytes] : before) folder.write(name, bytes);

    const Ended killed = runTogether({{"parts", "2 2 3 2 2 2 2 2 kill-at=" + std::to_string(c.move)}}).front();
    ASSERT_NE(killed.status, 0) << killed.printed;
    ASSERT_TRUE(folder.read(kUnfinishedRecord).has_value());

    InstallReport report;
    if (c.next == Next::Finish || c.next == Next::FinishByRims) {
        ASSERT_TRUE(finishUnfinished({c.next == Next::Finish ? &kPartsChanger : &kTyreChanger}, report))
            << describe(report.problems[0]);
        EXPECT_EQ(folder.snapshot(), before);
    } else if (c.next == Next::Install) {
        report = installParts(kParts);
        ASSERT_TRUE(report.ok()) << describe(report.problems[0]);
        EXPECT_EQ(folder.snapshot(), installed);
    } else {
        const auto killedState = folder.snapshot();
        InstallOptions dry;
        dry.dryRun = true;
        report = install(kPartsChanger, kParts, dry);
        ASSERT_EQ(report.problems.size(), 1u);
        EXPECT_EQ(report.problems[0].file, kUnfinishedRecord);
        EXPECT_EQ(folder.snapshot(), killedState);
        EXPECT_EQ(report.notes.front().rfind("would first finish what an interrupted install left: ", 0), 0u) << report.notes.front();
        return;
    }
    EXPECT_EQ(installsOwnFiles(folder), std::vector<std::string>());
    ASSERT_FALSE(report.notes.empty());
    EXPECT_EQ(report.notes.front().rfind("an install that was interrupted was undone: ", 0), 0u) << report.notes.front();
}

// The first install's six moves: two backups, two originals, the two settings files.
const KillCase kKillCases[] = {
    {"BeforeTheFirstMoveThenStatus", 0, Next::Finish},     {"BeforeTheSecondMoveThenStatus", 1, Next::Finish},
    {"BeforeTheThirdMoveThenStatus", 2, Next::Finish},     {"BeforeTheFourthMoveThenStatus", 3, Next::Finish},
    {"BeforeTheFifthMoveThenStatus", 4, Next::Finish},     {"BeforeTheLastMoveThenStatus", 5, Next::Finish},
    {"AfterTheLastMoveThenStatus", 6, Next::Finish},       {"BeforeTheFirstMoveThenAnInstall", 0, Next::Install},
    {"BeforeTheFourthMoveThenAnInstall", 3, Next::Install}, {"AfterTheLastMoveThenAnInstall", 6, Next::Install},
    {"BeforeTheThirdMoveThenADryRun", 2, Next::DryRun},    {"BeforeTheLastMoveThenTheOtherTool", 5, Next::FinishByRims},
};

INSTANTIATE_TEST_SUITE_P(Moves, KilledInstall, testing::ValuesIn(kKillCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Symbolic links as Linux makes them, also from a Windows program under Wine, which shows such a
// link as the file it points to and, asked to delete it, deletes that file: there both are done
// by Linux's own ln and rm. False where that cannot be done.
#ifdef _WIN32
bool runOnLinux(std::string command, const std::function<bool()>& done) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Wine does not follow a Linux process to its end: wait for what it does instead.
    for (int waited = 0; waited < 500 && !done(); ++waited) Sleep(10);
    return done();
}

std::string linuxName(const std::filesystem::path& path) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    char* name = unixName ? unixName(std::filesystem::absolute(path).c_str()) : nullptr;
    if (!name) return "";
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}
#endif

bool makeLink(const std::filesystem::path& target, const std::filesystem::path& link) {
#ifdef _WIN32
    const std::string from = linuxName(target), to = linuxName(link);
    if (from.empty() || to.empty()) return false;
    return runOnLinux("/bin/ln -s \"" + from + "\" \"" + to + "\"", [&] { return std::filesystem::exists(link); });
#else
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    return !error;
#endif
}

void removeLink(const std::filesystem::path& link) {
#ifdef _WIN32
    const std::string name = linuxName(link);
    if (!name.empty()) runOnLinux("/bin/rm -f \"" + name + "\"", [&] { return !somethingAt(link.string()); });
#else
    std::error_code ignored;
    std::filesystem::remove(link, ignored);
#endif
}

// What the record names is proven before anything goes: a file named like the install's own is
// left alone without a record, a name the record lists that has become a link is not followed,
// and a record that names a file no install writes is refused with nothing touched.
TEST(KilledInstall, NothingButTheInstallsOwnFilesGo) {
    AddonFolder folder;
    folder.writeAddon();
    const std::string lookAlike = kLead + std::string(kMainSettings) + ".changer-0123456789abcdef.new";
    folder.write(lookAlike, "not ours");
    // Named as an older install named its files, and a link to a file outside, long unchanged.
    const std::filesystem::path kept = std::filesystem::temp_directory_path() / ("changer-kept-" + std::to_string(std::rand()));
    { std::ofstream(kept, std::ios::binary) << "kept"; }
    std::filesystem::last_write_time(kept, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    const bool oldLink = makeLink(kept, folder.path() / (kLead + std::string(kMainSettings) + ".changer-4242-0.tmp"));
    ASSERT_TRUE(installParts(kParts).ok());
    EXPECT_EQ(folder.read(lookAlike), "not ours");
    if (oldLink) EXPECT_TRUE(std::filesystem::exists(kept));
    removeLink(folder.path() / (kLead + std::string(kMainSettings) + ".changer-4242-0.tmp"));
    std::filesystem::remove(kept);

    const Ended killed = runTogether({{"parts", "2 2 3 2 2 2 2 2 kill-at=2"}}).front();
    ASSERT_NE(killed.status, 0) << killed.printed;
    const auto killedState = folder.snapshot();
    // Each planned file that is not moved yet becomes a link to a file outside the add-on.
    const std::filesystem::path outside = std::filesystem::temp_directory_path() / ("changer-victim-" + std::to_string(std::rand()));
    { std::ofstream(outside, std::ios::binary) << "victim"; }
    std::vector<std::filesystem::path> links;
    for (const auto& [name, bytes] : killedState) {
        if (name.find(".changer-") == std::string::npos || name == lookAlike || name.find(".new") == std::string::npos) continue;
        const std::filesystem::path path = folder.path() / name;
        std::filesystem::remove(path);
        if (!makeLink(outside, path)) GTEST_SKIP() << "no symbolic links here";
        links.push_back(path);
    }
    ASSERT_FALSE(links.empty());
    InstallReport report;
    finishUnfinished({&kPartsChanger}, report);
    std::ifstream in(outside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "victim");
    in.close();
    for (const auto& link : links) removeLink(link);
    std::filesystem::remove(outside);
    EXPECT_EQ(folder.read(lookAlike), "not ours");

    // A record from a stranger: it names a file outside what the tools write.
    AddonFolder other;
    other.writeAddon();
    other.write(kUnfinishedRecord, "changer: an install is changing files in this folder. If no install is running, the next install, restore,\n"
                                   "status or check puts back the files it changed, as this record says. Do not edit it.\n"
                                   "record\t1\t2\tposix\nfile\t..\\victim.txt\t../victim.txt\t../.victim.txt.changer-0123456789abcdef.new\t"
                                   "../.victim.txt.changer-0123456789abcdef.old\nmoving\n");
    const auto strangers = other.snapshot();
    InstallReport refused = installParts(kParts);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.problems[0].file, kUnfinishedRecord);
    EXPECT_NE(refused.problems[0].message.find("which no install here writes"), std::string::npos) << refused.problems[0].message;
    EXPECT_EQ(other.snapshot(), strangers);
}

// A kill while the record itself is being made leaves no more than the start of its first lines:
// nothing was planned yet, so the next install removes it and goes on. Anything else under that
// name is not taken for one.
struct RecordStart {
    const char* name;
    std::string bytes;
    bool removed;
};

void PrintTo(const RecordStart& c, std::ostream* os) { *os << c.name; }

const std::string kRecordHeading =
    "changer: an install is changing files in this folder. If no install is running, the next install, restore,\n"
    "status or check puts back the files it changed, as this record says. Do not edit it.\n";

const RecordStart kRecordStarts[] = {
    {"EmptyIsRemoved", "", true},
    {"PartOfTheHeadingIsRemoved", kRecordHeading.substr(0, 40), true},
    {"RecordLineNotYetEndedIsRemoved", kRecordHeading + "record\t2049\t13", true},
    {"OtherTextIsKept", "notes of mine\n", false},
    {"HeadingWithAnotherLineIsKept", kRecordHeading + "something else\n", false},
};

class RecordBorn : public testing::TestWithParam<RecordStart> {};

TEST_P(RecordBorn, OnlyTheStartOfARecordIsTakenForAnInstallKilledAsItBegan) {
    const RecordStart& c = GetParam();
    AddonFolder folder;
    folder.writeAddon();
    folder.write(kUnfinishedRecord, c.bytes);
    const auto before = folder.snapshot();
    const InstallReport report = installParts(kParts);
    EXPECT_EQ(report.ok(), c.removed);
    if (c.removed) {
        EXPECT_FALSE(folder.read(kUnfinishedRecord).has_value());
        EXPECT_NE(std::find(report.notes.begin(), report.notes.end(),
                            "removed the record of an install that was interrupted before it began"),
                  report.notes.end());
    } else {
        EXPECT_EQ(folder.snapshot(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Killed, RecordBorn, testing::ValuesIn(kRecordStarts),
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
    for (const PreparedFile& file : report.prepared)
        if (file.copyOf.empty()) EXPECT_TRUE(testing_support::readHostFile(file.prepared).has_value()) << file.prepared;
    std::error_code ignored;
    std::filesystem::remove_all(user, ignored);
}

#else

using testing_support::inChild;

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

// Kills at random points of a large install, then the next command: every file the install
// writes is old, or every one is new.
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
        for (const auto& [name, bytes] : folder.snapshot()) std::filesystem::remove(folder.path() / name);
        for (const auto& [name, bytes] : pristine) folder.write(name, bytes);
    };

    // Kills spread over the time one install takes here; the last round lets it finish.
    std::mt19937 random(12345);
    int sawOld = 0, sawNew = 0;
    constexpr int kRounds = 9;
    for (int round = 0; round < kRounds; ++round) {
        restore();
        const bool last = round + 1 == kRounds;
        const auto delay = duration * static_cast<int>(random() % 90) / 100;
        const pid_t pid = fork();
        if (pid == 0) _exit(installParts(kParts).ok() ? 0 : 1);
        if (!last) {
            std::this_thread::sleep_for(delay);
            kill(pid, SIGKILL);
        }
        waitpid(pid, nullptr, 0);
        InstallReport next;
        ASSERT_TRUE(finishUnfinished({&kPartsChanger}, next)) << describe(next.problems[0]);
        const Files now = writtenFiles(folder);
        ASSERT_TRUE(now == old || now == fresh) << "round " << round;
        EXPECT_FALSE(hasTemporaryFiles(folder)) << "round " << round;
        (now == old ? sawOld : sawNew)++;
    }
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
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

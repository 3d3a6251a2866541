// Installs killed at any point, and records left by a kill: the next command puts every file
// back as it was, and takes nothing for an install's own that is not.
#include "fault_support.h"
#include "files.h"
#include "install.h"
#include "parts.h"
#include "rims.h"
#include "journal.h"
#include "transaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#endif

namespace changer::kill_test {
namespace {

using namespace testing_support;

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
    if (oldLink) {
        EXPECT_TRUE(std::filesystem::exists(kept));
    }
    removeLink(folder.path() / (kLead + std::string(kMainSettings) + ".changer-4242-0.tmp"));
    std::filesystem::remove(kept);

    // Other choices than the install above: one that changes nothing writes nothing to kill.
    const Ended killed = runTogether({{"parts", "1 2 3 2 2 2 2 2 kill-at=2"}}).front();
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
    EXPECT_EQ(testing_support::fileBytes(outside), "victim");
    for (const auto& link : links) removeLink(link);
    std::filesystem::remove(outside);
    EXPECT_EQ(folder.read(lookAlike), "not ours");

    // A record from a stranger: it names a file outside what the tools write.
    AddonFolder other;
    other.writeAddon();
    Journal stranger;
    stranger.token = "0123456789abcdef";
    stranger.events.resize(2);
    stranger.events[0].file = "..\\victim.txt";
    stranger.events[0].target = "../victim.txt";
    stranger.events[1].kind = JournalEvent::Moving;
    stranger.events[1].entry = 1;
    other.write(kUnfinishedRecord, journalText(stranger));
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
    "status or check finishes it from this record: every file as before it, or every one as installed. Do not edit it.\n";

const RecordStart kRecordStarts[] = {
    {"EmptyIsRemoved", "", true},
    {"PartOfTheHeadingIsRemoved", kRecordHeading.substr(0, 40), true},
    {"RecordLineNotYetEndedIsRemoved", kRecordHeading + "record\t0123456789ab", true},
    {"RecordLineChangedInOneByteIsRemoved", kRecordHeading + "record\t0123456789abcdef\tposix\t0123456789abcdeg\n", true},
    {"OtherTextIsKept", "notes of mine\n", false},
    {"HeadingWithAnotherLineIsKept", kRecordHeading + "something else\n", false},
    // Its files proven by numbers this release does not trust: the release that wrote it finishes it.
    {"PreviousReleasesRecordIsKept",
     "changer: an install is changing files in this folder. If no install is running, the next install, restore,\n"
     "status or check puts back the files it changed, as this record says. Do not edit it.\n"
     "record\t0123456789abcdef\t2049\t13\tposix\t0123456789abcdef\n",
     false},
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

#ifndef _WIN32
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
#endif

}  // namespace
}  // namespace changer::kill_test

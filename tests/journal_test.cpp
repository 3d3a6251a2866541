// The record an install keeps while it changes files: never taken over while its install runs,
// followed exactly or refused with nothing deleted however it was cut or changed, and what a
// failed flush or removal leaves is cleared by the next command.
#include "files.h"
#include "fixture.h"
#include "install.h"
#include "journal.h"
#include "parts.h"
#include "transaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace changer::journal_test {
namespace {

namespace fs = std::filesystem;
using testing_support::AddonFolder;
using Snapshot = std::vector<std::pair<std::string, std::string>>;

const int kParts[] = {2, 2, 3, 2, 2, 2, 2, 2};

bool hasChangeFiles(const Snapshot& files) {
    for (const auto& [name, bytes] : files)
        if (name == kUnfinishedRecord || name.find(".changer-") != std::string::npos) return true;
    return false;
}

// What a report says first: its first problem, else its first note.
std::string firstWords(const InstallReport& report) {
    if (!report.problems.empty()) return describe(report.problems[0]);
    return report.notes.empty() ? "" : report.notes[0];
}

// ---- An install that is still running ----

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_paused = false, g_resume = false;

void pauseBeforeTheThirdMove(std::size_t move) {
    if (move != 2) return;
    std::unique_lock<std::mutex> lock(g_mutex);
    g_paused = true;
    g_changed.notify_all();
    g_changed.wait(lock, [] { return g_resume; });
}

struct LockFate {
    const char* name;
    std::error_code (*befall)();
};

void PrintTo(const LockFate& c, std::ostream* os) { *os << c.name; }

const LockFate kLockFates[] = {
    {"Deleted",
     [] {
         std::error_code error;
         fs::remove(kLockFile, error);
         return error;
     }},
    {"ReplacedByAnotherFile",
     [] {
         std::ofstream("other.lock") << "";
         std::error_code error;
         fs::rename("other.lock", kLockFile, error);
         return error;
     }},
};

class RunningInstall : public testing::TestWithParam<LockFate> {};

// The folder's lock is documented as safe to delete; the record's own lock keeps the next
// command from taking a running install for one that died.
TEST_P(RunningInstall, IsNeverUndoneWhateverBecomesOfTheFoldersLock) {
    AddonFolder folder;
    folder.writeAddon();
    g_paused = g_resume = false;
    setBeforeMoveHook(pauseBeforeTheThirdMove);
    InstallReport installed;
    std::thread install([&] { installed = installParts(kParts); });
    bool paused;
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        paused = g_changed.wait_for(lock, std::chrono::seconds(60), [] { return g_paused; });
    }
    const Snapshot midway = folder.snapshot();
    const std::error_code befell = paused ? GetParam().befall() : std::error_code();
    InstallReport next;
    const bool finished = paused && finishUnfinished({&kPartsChanger}, next, false, std::chrono::milliseconds(0));
    const Snapshot after = folder.snapshot();
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_resume = true;
    }
    g_changed.notify_all();
    install.join();
    setBeforeMoveHook(nullptr);

    ASSERT_TRUE(paused);
#ifdef _WIN32
    if (befell == std::errc::permission_denied) GTEST_SKIP() << "Windows lets no file held open be replaced";
#endif
    ASSERT_FALSE(befell) << befell.message();
    EXPECT_FALSE(finished);
    ASSERT_EQ(next.problems.size(), 1u);
    EXPECT_EQ(next.problems[0].fault, Fault::Busy) << describe(next.problems[0]);
    EXPECT_EQ(after, midway);
    ASSERT_TRUE(installed.ok()) << describe(installed.problems[0]);
    EXPECT_FALSE(hasChangeFiles(folder.snapshot()));
}

INSTANTIATE_TEST_SUITE_P(FoldersLock, RunningInstall, testing::ValuesIn(kLockFates),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A record cut or changed ----

fs::path g_linkTo;
std::string g_recordThen;

// Every file of the add-on's own folder (where every file an install writes is), linked into
// `to`: the same files under a second name (a recovery moves and removes names, writing none).
void linkFiles(const fs::path& from, const fs::path& to) {
    for (const auto& entry : fs::directory_iterator(from))
        if (entry.is_regular_file()) fs::create_hard_link(entry.path(), to / entry.path().filename());
}

// Names and bytes of the files in the current folder's own, but the lock.
Snapshot folderFiles() {
    Snapshot files;
    for (const auto& entry : fs::directory_iterator(fs::current_path())) {
        if (!entry.is_regular_file() || entry.path().filename() == kLockFile) continue;
        files.emplace_back(entry.path().filename().string(), testing_support::fileBytes(entry.path()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::size_t g_killAt;

// The folder as a kill before move g_killAt would leave it.
void linkFilesBeforeAMove(std::size_t move) {
    if (move != g_killAt) return;
    linkFiles(fs::current_path(), g_linkTo);
    g_recordThen = testing_support::fileBytes(kUnfinishedRecord);
}

void writeInPlace(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);  // the same file, not a new one
    out << bytes;
}

std::vector<std::string> everyPrefix(const std::string& record) {
    std::vector<std::string> variants;
    for (std::size_t size = 0; size < record.size(); ++size) variants.push_back(record.substr(0, size));
    return variants;
}

// One bit of each byte: a digit stays a digit, a tab or a line end becomes another control.
std::vector<std::string> everyByteChanged(const std::string& record) {
    std::vector<std::string> variants;
    for (std::size_t at = 0; at < record.size(); ++at) {
        variants.push_back(record);
        variants.back()[at] ^= 1;
    }
    return variants;
}

// The record with its heading, which is for people, changed in one byte.
std::vector<std::string> headingChanged(const std::string& record) {
    std::string changed = record;
    changed[10] ^= 1;
    return {changed};
}

// Each byte changed, of the record as it stood before its `moving` line: an install killed
// before it moved anything, its record then damaged.
std::vector<std::string> everyByteChangedBeforeMoving(const std::string& record) {
    return everyByteChanged(record.substr(0, record.rfind("moving\t")));
}

std::vector<std::string> asWritten(const std::string& record) { return {record}; }

struct RecordEdit {
    const char* name;
    std::size_t killedBefore;  // the move; the first install moves six files
    std::vector<std::string> (*variants)(const std::string& record);
    bool followed;  // every variant must be followed; else followed correctly or refused
};
// A record killed before its first move is followed whatever was cut or changed: nothing moved.

void PrintTo(const RecordEdit& c, std::ostream* os) { *os << c.name; }

const RecordEdit kRecordEdits[] = {
    {"AsWrittenIsFollowed", 2, asWritten, true},
    {"WithItsHeadingChangedIsFollowed", 2, headingChanged, true},
    {"EveryPrefixIsFollowedOrRefused", 2, everyPrefix, false},
    {"EveryByteChangedIsFollowedOrRefused", 2, everyByteChanged, false},
    {"EveryPrefixBeforeAnyMoveIsFollowed", 0, everyPrefix, true},
    {"EveryByteChangedBeforeAnyMoveIsFollowed", 0, everyByteChanged, true},
    {"EveryByteChangedBeforeItsMovingLineIsFollowed", 0, everyByteChangedBeforeMoving, true},
};

class KilledInstallsRecord : public testing::TestWithParam<RecordEdit> {};

// Killed before a move: the next command puts every file back as before the install, or
// refuses and removes nothing; it never says nothing had changed when files had moved.
TEST_P(KilledInstallsRecord, IsFollowedExactlyOrRefused) {
    AddonFolder folder;
    folder.writeAddon();
    folder.write(kMainBackup, "old backup\r\n");  // a backup whose bytes only the record's files keep
    const Snapshot before = folderFiles();
    const fs::path killed = folder.path().string() + "-killed", again = folder.path().string() + "-again";
    fs::remove_all(killed);
    fs::create_directories(killed);
    g_linkTo = killed;
    g_killAt = GetParam().killedBefore;
    setBeforeMoveHook(linkFilesBeforeAMove);
    const InstallReport installed = installParts(kParts);
    setBeforeMoveHook(nullptr);
    ASSERT_TRUE(installed.ok()) << describe(installed.problems[0]);
    const std::string record = g_recordThen;
    ASSERT_FALSE(record.empty());

    std::size_t followed = 0, refused = 0;
    const std::vector<std::string> variants = GetParam().variants(record);
#ifdef _WIN32
    constexpr std::size_t kStride = 7;  // a process under Wine costs many times more: a sample
#else
    constexpr std::size_t kStride = 1;
#endif
    for (std::size_t v = 0; v < variants.size(); v += kStride) {
        const std::string& variant = variants[v];
        fs::remove_all(again);
        fs::create_directories(again);
        linkFiles(killed, again);
        fs::current_path(again);
        writeInPlace(kUnfinishedRecord, variant);
        const Snapshot damaged = folderFiles();
        InstallReport report;
        const bool ok = finishUnfinished({&kPartsChanger}, report);
        const Snapshot after = folderFiles();
        fs::current_path(folder.path());
        writeInPlace(killed / kUnfinishedRecord, record);
        const std::string what = "record of " + std::to_string(variant.size()) + " bytes: " + firstWords(report);
        if (ok) {
            ASSERT_FALSE(report.notes.empty()) << what;
        }
        if (ok) {
            ++followed;
            ASSERT_EQ(after, before) << what;
            if (GetParam().killedBefore > 0) {
                EXPECT_EQ(report.notes.back().rfind("an install that was interrupted was undone", 0), 0u) << what;
            }
        } else {
            ++refused;
            ASSERT_FALSE(report.problems.empty()) << what;
            ASSERT_EQ(after, damaged) << what;
        }
        if (GetParam().followed) {
            EXPECT_TRUE(ok) << what;
        }
    }
    fs::remove_all(killed);
    fs::remove_all(again);
    std::printf("%zu followed, %zu refused\n", followed, refused);
}

INSTANTIATE_TEST_SUITE_P(Records, KilledInstallsRecord, testing::ValuesIn(kRecordEdits),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Records this program does not write ----

struct StrangeRecord {
    const char* name;
    std::vector<std::string> lines;  // after the record's first line, each given its checksum
    std::size_t line;                // where it is refused; 0 the whole
    bool anotherToken = false;       // its lines signed as another record's
};

void PrintTo(const StrangeRecord& c, std::ostream* os) { *os << c.name; }

const char kFileLine[] = "file\t0\tZarn_KMRB_XRT.ini\tZarn_KMRB_XRT.ini";
const char kBackupLine[] = "file\t1\tZarn_KMRB_XRT-ini.bak\tZarn_KMRB_XRT-ini.bak";
const char kSettingsLine[] = "file\t2\tZarn_KMRB_XRT_settings.ini\tZarn_KMRB_XRT_settings.ini";
const char kProof[] = "12\t0123456789abcdef";

const StrangeRecord kStrangeRecords[] = {
    {"TwentyDigitSize", {kFileLine, "new\t0\t99999999999999999999\t0123456789abcdef", "moving\t1"}, 5},
    {"TwentyDigitEntry", {kFileLine, std::string("new\t18446744073709551616\t") + kProof, "moving\t1"}, 5},
    {"EntryBeyondAnyChange", {"file\t4096\tZarn_KMRB_XRT.ini\tZarn_KMRB_XRT.ini", "moving\t4097"}, 4},
    {"NumberWithALeadingZero", {kFileLine, std::string("new\t00\t") + kProof, "moving\t1"}, 5},
    {"NumberWithASign", {kFileLine, std::string("new\t+0\t") + kProof, "moving\t1"}, 5},
    {"HashInCapitals", {kFileLine, "new\t0\t12\t0123456789ABCDEF", "moving\t1"}, 5},
    {"ProofOfNoPlannedEntry", {kFileLine, std::string("new\t1\t") + kProof, "moving\t1"}, 5},
    // A line again is its twin, written before `moving`; the same entry said otherwise is not.
    {"ProvedTwiceOtherwise", {kFileLine, std::string("new\t0\t") + kProof, "new\t0\t13\t0123456789abcdef", "moving\t1"}, 6},
    {"EntryNamedTwiceOtherwise", {kFileLine, "file\t0\tZarn_KMRB_XRT-ini.bak\tZarn_KMRB_XRT-ini.bak", "moving\t1"}, 5},
    {"TwinAfterTheMoves", {kFileLine, "moving\t1", kFileLine}, 6},
    {"MovingCountsOtherFiles", {kFileLine, "moving\t2"}, 5},
    {"FileAfterTheMoves", {"moving\t0", kFileLine, "done"}, 5},
    {"LineAfterDone", {kFileLine, "moving\t1", "done", "done"}, 7},
    {"AnotherToken", {kFileLine}, 4, true},
    {"FileTakesItsOwnOldFile", {kFileLine, "take\t0\t0\tlink", "moving\t1"}, 5},
    {"TakesFromNoPlannedEntry", {kFileLine, "take\t0\t1\tlink", "moving\t1"}, 5},
    {"TakesNeitherByLinkNorByMove", {kFileLine, kBackupLine, "take\t1\t0\tcopy", "moving\t2"}, 6},
    {"TakesAfterItsNewFileWasProven", {kFileLine, kBackupLine, std::string("new\t1\t") + kProof, "take\t1\t0\tlink", "moving\t2"}, 7},
    {"TakesTwice", {kFileLine, kBackupLine, kSettingsLine, "take\t1\t0\tlink", "take\t1\t2\tlink", "moving\t3"}, 8},
    {"OldFileTakenTwice", {kFileLine, kBackupLine, kSettingsLine, "take\t1\t0\tlink", "take\t2\t0\tlink", "moving\t3"}, 8},
    {"TakeAfterTheMoves", {kFileLine, kBackupLine, "moving\t2", "take\t1\t0\tlink"}, 7},
    {"TakesOnAlongAChain", {kFileLine, kBackupLine, kSettingsLine, "take\t1\t0\tmove", "take\t2\t1\tmove", "moving\t3"}, 8},
    {"TakesInACircleOfThree",
     {kFileLine, kBackupLine, kSettingsLine, "take\t0\t1\tmove", "take\t1\t2\tmove", "take\t2\t0\tmove", "moving\t3"}, 8},
    {"LargerThanAnyRecord", std::vector<std::string>(kJournalLimit / sizeof kFileLine + 1, kFileLine), 0},
};

// A record cut while its first line was written planned nothing yet, on either platform: the
// next command removes it rather than refusing the folder.
class RecordCutInItsFirstLine : public testing::TestWithParam<bool> {};

TEST_P(RecordCutInItsFirstLine, PlannedNothing) {
    Journal header;
    header.token = "0123456789abcdef";
    header.windows = GetParam();
    const std::string start = JournalWriter().start(header);
    const std::size_t heading = start.find("record");
    for (std::size_t cut = heading + 1; cut < start.size(); ++cut)
        EXPECT_EQ(readJournal(std::string_view(start).substr(0, cut)).outcome, JournalReading::Born)
            << "cut after " << cut << " bytes: " << start.substr(heading, cut - heading);
}

INSTANTIATE_TEST_SUITE_P(Platforms, RecordCutInItsFirstLine, testing::Bool(),
                         [](const auto& info) { return info.param ? "Windows" : "Posix"; });

class StrangeRecords : public testing::TestWithParam<StrangeRecord> {};

TEST_P(StrangeRecords, AreRefusedWithTheirLineAndNothingChanged) {
    const StrangeRecord& c = GetParam();
    AddonFolder folder;
    folder.writeAddon();
    Journal header;
    header.token = "0123456789abcdef";
    JournalWriter writer;
    std::string text = writer.start(header);
    for (const std::string& line : c.lines) text += writer.signedLine(line);
    if (c.anotherToken) {
        // Whole lines of another record's, after this one's first: each signed right.
        Journal other;
        other.token = "fedcba9876543210";
        JournalWriter second;
        text = writer.start(header);
        second.start(other);
        for (const std::string& line : c.lines) text += second.signedLine(line);
    }
    folder.write(kUnfinishedRecord, text);
    const Snapshot before = folder.snapshot();
    InstallReport report;
    EXPECT_FALSE(finishUnfinished({&kPartsChanger}, report));
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0].file, kUnfinishedRecord);
    EXPECT_EQ(report.problems[0].line, c.line) << describe(report.problems[0]);
    EXPECT_EQ(folder.snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Refused, StrangeRecords, testing::ValuesIn(kStrangeRecords),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A folder flush or a removal that fails ----

class CleanUpFaults : public testing::TestWithParam<bool> {};

// Whichever flush of a folder or removal of a file the install made fails: the install reports
// it and changes nothing, or succeeds; either way the next command leaves the folder exactly
// as before or as installed, with nothing of the install's own left.
TEST_P(CleanUpFaults, TheNextCommandClearsWhatAFailedFlushOrRemovalLeft) {
    allowHardLinks(GetParam());
    const auto prepare = [](AddonFolder& folder) {
        folder.writeAddon();
        folder.write(kMainBackup, "old backup\r\n");
    };
    Snapshot installed;
    {
        AddonFolder reference;
        prepare(reference);
        ASSERT_TRUE(installParts(kParts).ok());
        installed = reference.snapshot();
    }
    int failed = 0, leftBehind = 0;
    for (int n = 1; n < 100; ++n) {
        AddonFolder folder;
        prepare(folder);
        const Snapshot before = folder.snapshot();
        failSyncOrRemoval(n);
        const InstallReport report = installParts(kParts);
        failSyncOrRemoval(0);
        const Snapshot left = folder.snapshot();
        if (report.ok() && report.notes.empty() && left == installed) break;  // past the last one
        const std::string what = "operation " + std::to_string(n) + ": " + firstWords(report);
        if (report.ok()) {
            ++leftBehind;
            EXPECT_FALSE(report.notes.empty()) << what;
        } else {
            ++failed;
            EXPECT_EQ(outcome(report), "nothing was changed") << what;
        }
        InstallReport next;
        ASSERT_TRUE(finishUnfinished({&kPartsChanger}, next)) << what << "; then " << describe(next.problems[0]);
        EXPECT_EQ(folder.snapshot(), report.ok() ? installed : before) << what;
    }
    allowHardLinks(true);
    // Flushes before and after the moves fail the install; the removals after it leave files.
    EXPECT_GE(failed, 2);
    EXPECT_GE(leftBehind, 2);
}

INSTANTIATE_TEST_SUITE_P(Backups, CleanUpFaults, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ByLink" : "ByCopy"; });

}  // namespace
}  // namespace changer::journal_test

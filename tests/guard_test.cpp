// Every file a command reads or writes is the one its role names, inside the add-on's folder:
// a link out of the folder, a link from one role to another, or another spelling of a path is
// refused, with nothing changed in the folder or outside it, and `check` says so in the same
// words. A link that stays inside the folder keeps working.
#include "check.h"
#include "fixture.h"
#include "guard.h"
#include "install.h"
#include "parts.h"
#include "restore.h"
#include "rims.h"
#include "run.h"
#include "tools.h"
#include "transaction.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace changer::guard_test {
namespace {

namespace fs = std::filesystem;
using testing_support::AddonFolder;
using testing_support::hostFile;

const int kParts[] = {2, 1, 3, 1, 2, 2, 1, 2};
const char* const kWingOn = "ini\\wing\\on\\on.txt";
const std::vector<const Tool*> kTools = {kAllTools.begin(), kAllTools.end()};

// A folder beside the add-on's, which no command may touch.
class Outside {
public:
    explicit Outside(const AddonFolder& folder) : path_(folder.path().string() + "-outside") {
        fs::create_directories(path_);
        std::ofstream(path_ / "dotprofile", std::ios::binary) << "export SECRET=1\n";
        path_ = fs::canonical(path_);
    }
    ~Outside() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    std::vector<std::pair<std::string, std::string>> snapshot() const {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : fs::recursive_directory_iterator(path_)) {
            if (!entry.is_regular_file()) continue;
            files.emplace_back(entry.path().string(), testing_support::fileBytes(entry.path()));
        }
        std::sort(files.begin(), files.end());
        return files;
    }

private:
    fs::path path_;
};

enum class Command { Install, Restore, RestoreOriginals };

InstallReport run(Command command, const Tool& tool = kPartsChanger) {
    InstallOptions options;
    options.neighbours = {&tool, &kTyreChanger};
    switch (command) {
    case Command::Install: return install(tool, kParts, options);
    case Command::Restore: return restore(options.neighbours, RestoreFrom::Backups, options);
    case Command::RestoreOriginals: return restore(options.neighbours, RestoreFrom::Originals, options);
    }
    return {};
}

// The add-on with a backup and an original of each settings file, so that every command has
// something to do.
void writeAddon(AddonFolder& folder) {
    folder.writeAddon();
    folder.writePictures();
    folder.write(kMainBackup, "old backup\r\n");
    folder.write(kSecondaryBackup, "old secondary backup\r\n");
    folder.write(originalOf(kMainSettings), "shipped\r\n");
    folder.write(originalOf(kSecondarySettings), "shipped secondary\r\n");
}

std::vector<std::string> described(const InstallReport& report) {
    std::vector<std::string> lines;
    for (const Problem& problem : report.problems) lines.push_back(describe(problem));
    return lines;
}

#ifndef _WIN32
#include <sys/inotify.h>
#include <unistd.h>

// Links are made natively: the Windows build meets them through Wine, which shows them as files.

// `file` replaced by a link to `to` (a path as the system takes it).
void linkTo(AddonFolder& folder, const std::string& file, const fs::path& to) {
    folder.remove(file);
    fs::create_symlink(to, hostFile(file));
}

// `file` moved out of the folder as `name`, a link left in its place.
void moveOutside(AddonFolder& folder, const Outside& outside, const std::string& file, const char* name) {
    fs::copy_file(hostFile(file), outside.path() / name);
    linkTo(folder, file, outside.path() / name);
}

struct RefusalCase {
    const char* name;
    Command command;
    std::function<void(AddonFolder&, const Outside&)> arrange;
    const char* file;
    // The refusal's words after "FILE: "; "{outside}" stands for the outside folder.
    const char* words;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const char* const kPicture = kPartsChanger.groups[0].options[0].preview;
const char* const kVariant = kPartsChanger.wholeFile->variants[0].file;

const RefusalCase kRefusals[] = {
    // Links that leave the folder, in each role.
    {"InstallWritesNoBackupLinkedOutside", Command::Install,
     [](AddonFolder& f, const Outside& o) { linkTo(f, kMainBackup, o.path() / "dotprofile"); }, kMainBackup,
     "cannot be written (a link leads it to {outside}/dotprofile, outside the add-on's folder)"},
    {"InstallWritesNoSettingsFileLinkedOutsideByARelativePath", Command::Install,
     [](AddonFolder& f, const Outside& o) {
         linkTo(f, kSecondarySettings, fs::path("..") / o.path().filename() / "dotprofile");
     },
     kSecondarySettings, "cannot be written (a link leads it to {outside}/dotprofile, outside the add-on's folder)"},
    {"InstallMakesNoFileAtADanglingLinkOutside", Command::Install,
     [](AddonFolder& f, const Outside& o) { linkTo(f, kSecondaryBackup, o.path() / "new"); }, kSecondaryBackup,
     "cannot be written (a link leads it to {outside}/new, outside the add-on's folder)"},
    {"RestoreWritesNoBackupLinkedOutside", Command::Restore,
     [](AddonFolder& f, const Outside& o) { linkTo(f, kMainBackup, o.path() / "dotprofile"); }, kMainBackup,
     "cannot be written (a link leads it to {outside}/dotprofile, outside the add-on's folder)"},
    {"RestoreReadsNoOriginalLinkedOutside", Command::RestoreOriginals,
     [](AddonFolder& f, const Outside& o) { linkTo(f, originalOf(kMainSettings), o.path() / "dotprofile"); },
     "Zarn_KMRB_XRT-ini.original", "cannot be read (a link leads it to {outside}/dotprofile, outside the add-on's folder)"},
    {"InstallReadsNoSnippetLinkedOutside", Command::Install,
     [](AddonFolder& f, const Outside& o) { moveOutside(f, o, kWingOn, "on.txt"); },
     kWingOn, "cannot be read (a link leads it to {outside}/on.txt, outside the add-on's folder)"},
    {"InstallReadsNoSnippetInAFolderLinkedOutside", Command::Install,
     [](AddonFolder&, const Outside& o) {
         fs::rename(hostFile("ini\\wing"), o.path() / "wing");
         fs::create_symlink(o.path() / "wing", hostFile("ini\\wing"));
     },
     kWingOn, "cannot be read (a link leads it to {outside}/wing/on/on.txt, outside the add-on's folder)"},
    {"InstallReadsNoPictureLinkedOutside", Command::Install,
     [](AddonFolder& f, const Outside& o) { moveOutside(f, o, kPicture, "picture.bmp"); },
     kPicture, "cannot be read (a link leads it to {outside}/picture.bmp, outside the add-on's folder)"},
    {"InstallReadsNoVariantLinkedOutside", Command::Install,
     [](AddonFolder& f, const Outside& o) { moveOutside(f, o, kVariant, "variant.ini"); },
     kVariant, "cannot be read (a link leads it to {outside}/variant.ini, outside the add-on's folder)"},
    // Links from one role to another, inside the folder.
    {"InstallWritesNoBackupLinkedToTheOriginal", Command::Install,
     [](AddonFolder& f, const Outside&) { linkTo(f, kMainBackup, originalOf(kMainSettings)); }, kMainBackup,
     "cannot be written (it is the same file as Zarn_KMRB_XRT-ini.original, through a link)"},
    {"RestoreWritesNoBackupLinkedToASnippet", Command::Restore,
     [](AddonFolder& f, const Outside&) { linkTo(f, kMainBackup, hostFile(kWingOn)); }, kMainBackup,
     "cannot be written (it is the same file as ini\\wing\\on\\on.txt, through a link)"},
    {"InstallWritesNoBackupLinkedToTheLock", Command::Install,
     [](AddonFolder& f, const Outside&) {
         f.write(kLockFile, "");
         linkTo(f, kMainBackup, kLockFile);
     },
     kMainBackup, "cannot be written (it is the same file as changer-install.lock, through a link)"},
    {"InstallWritesNoBackupLinkedToTheRecordsName", Command::Install,
     [](AddonFolder& f, const Outside&) { linkTo(f, kSecondaryBackup, kUnfinishedRecord); }, kSecondaryBackup,
     "cannot be written (it is the same file as changer-unfinished-install.txt, through a link)"},
};

std::string words(const RefusalCase& c, const Outside& outside) {
    std::string text = c.words;
    const auto at = text.find("{outside}");
    if (at != std::string::npos) text.replace(at, 9, outside.path().string());
    return std::string(c.file) + ": " + text;
}

// Every file opened below a folder while this lives, by name: the guard refuses before a file
// that a link leads to outside is opened at all.
class OpenedBelow {
public:
    explicit OpenedBelow(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0) return;
        // Listed before any is watched: listing a folder opens it.
        std::vector<fs::path> folders{folder};
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_directory()) folders.push_back(entry.path());
        for (const fs::path& each : folders) watch(each);
    }
    ~OpenedBelow() {
        if (fd_ >= 0) close(fd_);
    }
    OpenedBelow(const OpenedBelow&) = delete;
    OpenedBelow& operator=(const OpenedBelow&) = delete;

    bool watching() const { return fd_ >= 0; }
    std::vector<std::string> opened() const {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                names.push_back(event->len ? event->name : "(the folder)");
                at += sizeof(inotify_event) + event->len;
            }
        return names;
    }

private:
    void watch(const fs::path& folder) { inotify_add_watch(fd_, folder.c_str(), IN_OPEN); }
    int fd_;
};

class GuardRefuses : public testing::TestWithParam<RefusalCase> {};

TEST_P(GuardRefuses, NothingChangesInTheFolderOrOutsideAndCheckSaysSo) {
    const RefusalCase& c = GetParam();
    AddonFolder folder;
    Outside outside(folder);
    writeAddon(folder);
    c.arrange(folder, outside);
    const auto before = folder.snapshot();
    const auto outsideBefore = outside.snapshot();
    const std::string expected = words(c, outside);

    const OpenedBelow watched(outside.path());
    ASSERT_TRUE(watched.watching());
    const InstallReport report = run(c.command);
    EXPECT_EQ(watched.opened(), std::vector<std::string>{});
    const auto problems = described(report);
    EXPECT_NE(std::find(problems.begin(), problems.end(), expected), problems.end())
        << expected << "\nnot among:\n" << testing::PrintToString(problems);
    EXPECT_EQ(outcome(report), "nothing was changed");
    EXPECT_EQ(folder.snapshot(), before);
    EXPECT_EQ(outside.snapshot(), outsideBefore);
    EXPECT_FALSE(fs::exists(fs::symlink_status(kUnfinishedRecord)));

    const OpenedBelow watchedByCheck(outside.path());
    const std::string check = checkText(checkAddon(Addon{kTools}));
    EXPECT_EQ(watchedByCheck.opened(), std::vector<std::string>{});
    EXPECT_NE(check.find(expected + "\n"), std::string::npos) << check;
    EXPECT_EQ(check.find(expected + "\n"), check.rfind(expected + "\n")) << "said twice:\n" << check;
    EXPECT_EQ(folder.snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Guard, GuardRefuses, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The windows show a picture only from inside the folder: a link within it works.
TEST(GuardPictures, AreReadFromInsideTheFolderOnly) {
    AddonFolder folder;
    Outside outside(folder);
    folder.write("ini\\inside.bmp", "BM");
    folder.write("ini\\plain.bmp", "BM");
    linkTo(folder, "ini\\linked.bmp", folder.path() / "ini" / "inside.bmp");
    moveOutside(folder, outside, "ini\\inside.bmp", "picture.bmp");  // ini\inside.bmp now leads out
    linkTo(folder, "ini\\dangling.bmp", outside.path() / "no-such.bmp");
    fs::create_directories(outside.path() / "pictures");
    std::ofstream(outside.path() / "pictures" / "a.bmp", std::ios::binary) << "BM";
    fs::create_directory_symlink(outside.path() / "pictures", folder.path() / "linkedfolder");
    const std::pair<const char*, bool> kCases[] = {
        {"ini\\plain.bmp", true},       {"ini\\inside.bmp", false},      {"ini\\dangling.bmp", false},
        {"linkedfolder\\a.bmp", false}, {"ini\\no-such.bmp", true},
    };
    for (const auto& [picture, inside] : kCases) EXPECT_EQ(readsInsideFolder(picture), inside) << picture;
    fs::remove(folder.path() / "ini" / "inside.bmp");
    linkTo(folder, "ini\\inside.bmp", folder.path() / "ini" / "plain.bmp");
    EXPECT_TRUE(readsInsideFolder("ini\\inside.bmp"));
    EXPECT_TRUE(readsInsideFolder("ini\\linked.bmp"));
}

// status reads the snippets to say what each block holds: not through a link out of the folder.
TEST(GuardStatus, ReadsNoSnippetLinkedOutside) {
    AddonFolder folder;
    Outside outside(folder);
    writeAddon(folder);
    moveOutside(folder, outside, kWingOn, "on.txt");
    const testing_support::RunResult run = testing_support::runIn({"status"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "changer: " + std::string(kWingOn) + ": cannot be read (a link leads it to " +
                                 (outside.path() / "on.txt").string() + ", outside the add-on's folder)\n");
}

// Another program swaps a link in after the guard looked at a snippet's name and before the
// install opens it: the file itself, or a folder on its way, now leads out of the folder.
struct SwapCase {
    const char* name;
    bool folder;
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

class GuardSwap : public testing::TestWithParam<SwapCase> {};

TEST_P(GuardSwap, ALinkSwappedInBeforeTheOpenIsRefusedAndNothingOfItIsInstalled) {
    AddonFolder folder;
    Outside outside(folder);
    writeAddon(folder);
    const std::string settingsBefore = *folder.read(kMainSettings);
    std::string swapped;
    fs::path leads;
    setBeforeGuardedOpen([&](const std::string& tablePath) {
        if (!swapped.empty() || tablePath.find('\\') == std::string::npos) return;  // the first snippet
        swapped = tablePath;
        const fs::path file = hostFile(tablePath);
        if (GetParam().folder) {
            leads = outside.path() / "folder" / file.filename();
            fs::rename(file.parent_path(), outside.path() / "folder");
            fs::create_symlink(outside.path() / "folder", file.parent_path());
        } else {
            leads = outside.path() / "snippet.txt";
            fs::rename(file, leads);
            fs::create_symlink(leads, file);
        }
        std::ofstream(leads, std::ios::binary | std::ios::app) << "Secret=1\r\n";
    });
    const InstallReport report = run(Command::Install);
    setBeforeGuardedOpen(nullptr);
    ASSERT_FALSE(swapped.empty());
    EXPECT_FALSE(report.ok());
    EXPECT_EQ(described(report), std::vector<std::string>{swapped + ": cannot be read (a link leads it to " +
                                                          leads.string() + ", outside the add-on's folder)"});
    EXPECT_TRUE(*folder.read(kMainSettings) == settingsBefore) << "the settings file changed";
}

INSTANTIATE_TEST_SUITE_P(Guard, GuardSwap,
                         testing::Values(SwapCase{"SnippetLinkedOut", false}, SwapCase{"FolderLinkedOut", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every call that makes, moves or removes a name looks where its folder leads as it acts: a
// folder swapped for a link out of the add-on's folder after the guard looked is refused, and
// nothing outside changes.
struct FolderSwapCase {
    const char* name;
    std::function<bool(IoFailure&)> act;  // on "sub/old" (a file there) and "sub/new" (none)
};

void PrintTo(const FolderSwapCase& c, std::ostream* os) { *os << c.name; }

const FolderSwapCase kFolderSwaps[] = {
    {"NewFileMade", [](IoFailure& why) { return ReplacementFile().open("sub/new", "", why); }},
    {"MovedOver", [](IoFailure& why) { return moveOver("sub/old", "sub/new", why); }},
    {"MovedInFromInside", [](IoFailure& why) { return moveOver("inside", "sub/old", why); }},
    {"HardLinked",
     [](IoFailure& why) {
         FileIdentity made;
         return linkOrCopy("inside", "sub/new", SecondName::LinkOnly, made, why);
     }},
    {"Copied",
     [](IoFailure& why) {
         FileIdentity made;
         return linkOrCopy("inside", "sub/new", SecondName::Copy, made, why);
     }},
    {"Removed", [](IoFailure& why) { return removeUnproven("sub/old", why); }},
};

class GuardFolderSwap : public testing::TestWithParam<FolderSwapCase> {};

TEST_P(GuardFolderSwap, ANameIsNeverMadeMovedOrRemovedThroughAFolderLinkedOut) {
    AddonFolder folder;
    Outside outside(folder);
    folder.write("inside", "inside\n");
    fs::create_directories(outside.path() / "sub");
    std::ofstream(outside.path() / "sub" / "old", std::ios::binary) << "outside\n";
    fs::create_symlink(outside.path() / "sub", folder.path() / "sub");
    const auto before = outside.snapshot();
    IoFailure why;
    EXPECT_FALSE(GetParam().act(why));
    EXPECT_EQ(why.fault, Fault::NotWritable);
    EXPECT_NE(why.detail.find(", outside the add-on's folder"), std::string::npos) << why.detail;
    EXPECT_EQ(outside.snapshot(), before);
    EXPECT_EQ(*folder.read("inside"), "inside\n");
}

INSTANTIATE_TEST_SUITE_P(Guard, GuardFolderSwap, testing::ValuesIn(kFolderSwaps),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

// A tool whose settings backup is a file of its tables spelled another way: the install must
// find that it is the same file, whatever the spelling.
struct SpellingCase {
    const char* name;
    const char* backup;  // as the tool writes it
    const char* is;      // the file of the tables it is
};

void PrintTo(const SpellingCase& c, std::ostream* os) { *os << c.name; }

const SpellingCase kSpellings[] = {
    {"EmptyName", "ini//choose.bmp", "ini\\choose.bmp"},
    {"DotName", "ini/./choose.bmp", "ini\\choose.bmp"},
    {"EmptyNameDeeper", "ini/Lights//ON/on.txt", "ini\\Lights\\ON\\on.txt"},
#ifdef _WIN32
    {"TrailingDot", "ini\\choose.bmp.", "ini\\choose.bmp"},
    {"TrailingBlank", "ini\\choose.bmp ", "ini\\choose.bmp"},
    {"DoubledBackslash", "ini\\\\choose.bmp", "ini\\choose.bmp"},
    {"DotBetweenBackslashes", "ini\\.\\choose.bmp", "ini\\choose.bmp"},
    {"OtherCase", "INI\\Choose.BMP", "ini\\choose.bmp"},
#endif
};

class GuardSpelling : public testing::TestWithParam<SpellingCase> {};

TEST_P(GuardSpelling, BackupThatIsAFileOfTheTablesIsRefused) {
    const SpellingCase& c = GetParam();
    AddonFolder folder;
    writeAddon(folder);
    Tool tool = kPartsChanger;
    tool.spliced.backup = c.backup;
    ASSERT_TRUE(folder.read(c.is));
    const auto before = folder.snapshot();

    const InstallReport report = run(Command::Install, tool);
    ASSERT_EQ(report.problems.size(), 1u) << testing::PrintToString(described(report));
    EXPECT_EQ(describe(report.problems[0]), std::string(c.backup) + ": cannot be written (it is the same file as " + c.is + ")");
    EXPECT_EQ(folder.snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Guard, GuardSpelling, testing::ValuesIn(kSpellings),
                         [](const auto& info) { return std::string(info.param.name); });

#ifdef _WIN32
// The 8.3 name Windows (and Wine) gives a long folder name is one more spelling of it.
TEST(GuardShortName, BackupSpelledByAFoldersShortNameIsRefused) {
    AddonFolder folder;
    writeAddon(folder);
    const std::string snippet = "ini\\bumperextralights\\ON\\on.txt";
    wchar_t shortName[MAX_PATH];
    const DWORD n = GetShortPathNameW(L"ini\\bumperextralights", shortName, MAX_PATH);
    ASSERT_GT(n, 0u) << GetLastError();
    ASSERT_LT(n, static_cast<DWORD>(MAX_PATH));
    const std::wstring wide(shortName, n);
    if (wide == L"ini\\bumperextralights") GTEST_SKIP() << "no short names on this volume";
    const std::string backup = std::string(wide.begin(), wide.end()) + "\\ON\\on.txt";  // 8.3 names are ASCII
    Tool tool = kPartsChanger;
    tool.spliced.backup = backup.c_str();
    const auto before = folder.snapshot();

    const InstallReport report = run(Command::Install, tool);
    ASSERT_EQ(report.problems.size(), 1u) << testing::PrintToString(described(report));
    EXPECT_EQ(describe(report.problems[0]), backup + ": cannot be written (it is the same file as " + snippet + ")");
    EXPECT_EQ(folder.snapshot(), before);
}
#endif

#ifndef _WIN32
// A link inside the folder is the player's own arrangement: it keeps working, and a linked
// settings file stays a link.
TEST(GuardLinksInside, SettingsFileAndSnippetLinkedInsideTheFolderInstall) {
    AddonFolder folder;
    writeAddon(folder);
    const std::string settings = *folder.read(kMainSettings), wingOn = *folder.read(kWingOn);
    fs::create_directories("real");
    fs::rename(kMainSettings, "real/settings.ini");
    fs::create_symlink("real/settings.ini", kMainSettings);
    fs::rename(hostFile(kWingOn), "real/on.txt");
    fs::create_symlink(fs::absolute("real/on.txt"), hostFile(kWingOn));

    const InstallReport report = run(Command::Install);
    ASSERT_TRUE(report.ok()) << testing::PrintToString(described(report));
    EXPECT_TRUE(fs::is_symlink(kMainSettings));
    EXPECT_NE(folder.read("real/settings.ini"), settings);
    EXPECT_EQ(folder.read(kMainBackup), settings);
    EXPECT_EQ(folder.read("real/on.txt"), wingOn);
}
#endif

}  // namespace
}  // namespace changer::guard_test

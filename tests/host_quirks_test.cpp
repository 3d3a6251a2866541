// Host quirks: files held open on Windows, temporary folders outside the code page, names in
// another case, read-only and immutable files and folders, permissions and links.
#include "fault_support.h"
#include "files.h"
#include "install.h"
#include "parts.h"
#include "rims.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#ifndef _WIN32
#include <fcntl.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
#include <sys/stat.h>
#endif

namespace changer::host_quirks_test {
namespace {

using namespace testing_support;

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
        if (file.copyOf.empty()) {
            EXPECT_TRUE(testing_support::readHostFile(file.prepared).has_value()) << file.prepared;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(user, ignored);
}

#else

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
}  // namespace changer::host_quirks_test

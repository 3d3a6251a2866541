// A replaced file keeps the access rights of the file it replaces: mode, ACL and extended
// attributes; a backup keeps those of the file it holds. No right is ever widened.
#include "files.h"
#include "fixture.h"
#include "install.h"
#include "parts.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <seccomp.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

namespace changer::access_rights_test {
namespace {

using testing_support::AddonFolder;

const int kParts[] = {2, 2, 3, 2, 2, 2, 2, 2};

// An access ACL as the kernel stores it: owner rw, user `nobody` rw, owning group r, mask rw,
// others nothing. The mode's group bits then stand for the mask (rw), not for the group (r).
std::string aclWithNamedUser() {
    std::string bytes;
    const auto put32 = [&](std::uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        bytes.append(reinterpret_cast<const char*>(&tag), 2);
        bytes.append(reinterpret_cast<const char*>(&perm), 2);
        put32(id);
    };
    put32(2);  // version
    entry(0x01, 6, ~0u);   // user::rw-
    entry(0x02, 6, 65534); // user:nobody:rw-
    entry(0x04, 4, ~0u);   // group::r--
    entry(0x10, 6, ~0u);   // mask::rw-
    entry(0x20, 0, ~0u);   // other::---
    return bytes;
}

std::string attribute(const char* path, const char* name) {
    char value[256];
    const ssize_t n = getxattr(path, name, value, sizeof value);
    return n < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(n));
}

unsigned modeOf(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 ? st.st_mode & 07777 : 0;
}

class AccessRights : public testing::TestWithParam<bool> {};

TEST_P(AccessRights, AreKeptByTheNewFileAndItsBackup) {
    const bool byLink = GetParam();
    AddonFolder folder;
    folder.writeAddon();
    const std::string acl = aclWithNamedUser();
    for (const char* file : {kMainSettings, kSecondarySettings}) {
        chmod(file, 0660);
        if (modeOf(file) != 0660u) GTEST_SKIP() << "this file system keeps no modes";
        if (setxattr(file, "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
            setxattr(file, "user.origin", "shipped", 7, 0) != 0)
            GTEST_SKIP() << "no ACLs or user attributes on this file system: " << std::strerror(errno);
    }
    allowHardLinks(byLink);
    const InstallReport report = installParts(kParts);
    allowHardLinks(true);
    ASSERT_TRUE(report.ok()) << describe(report.problems[0]);
    for (const char* file : {kMainSettings, kMainBackup, kSecondarySettings, kSecondaryBackup}) {
        EXPECT_EQ(attribute(file, "system.posix_acl_access"), acl) << file;
        EXPECT_EQ(attribute(file, "user.origin"), "shipped") << file;
        EXPECT_EQ(modeOf(file), 0660u) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Backups, AccessRights, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ByLink" : "ByCopy"; });

// A private file's backup stays private even where an older backup was open to all; a file
// open to its group does not make a new file wider than the old one was.
TEST(AccessRightsNarrow, NoModeIsWidened) {
    AddonFolder folder;
    folder.writeAddon();
    chmod(kMainSettings, 0600);
    chmod(kSecondarySettings, 0640);
    folder.write(kMainBackup, "old\r\n");
    chmod(kMainBackup, 0666);
    if (modeOf(kMainSettings) != 0600u) GTEST_SKIP() << "this file system keeps no modes";
    for (bool byLink : {true, false}) {
        allowHardLinks(byLink);
        const InstallReport report = installParts(kParts);
        allowHardLinks(true);
        ASSERT_TRUE(report.ok()) << describe(report.problems[0]);
        EXPECT_EQ(modeOf(kMainSettings), 0600u);
        EXPECT_EQ(modeOf(kMainBackup), 0600u);
        EXPECT_EQ(modeOf(kSecondarySettings), 0640u);
        EXPECT_EQ(modeOf(kSecondaryBackup), 0640u);
    }
}

// A file system that keeps no Unix rights (FAT under FUSE) answers every chmod and chown with
// ENOSYS. Taken away here for one install in a child, so that any file system shows it: the
// install goes on where the new files are no wider than the old, and refuses with nothing
// changed where they would be wider.
struct NoRightsCase {
    const char* name;
    unsigned secondaryMode;  // the new files are made 0600
    bool installs;
};

const NoRightsCase kNoRightsCases[] = {
    {"NarrowerNewFilesAreKept", 0644, true},
    {"AsWideNewFilesAreKept", 0600, true},
    {"WiderNewFilesAreRefused", 0200, false},
};

// An install in a child whose `calls` all fail with `error`.
std::string installWithout(std::vector<int> calls, int error) {
    return testing_support::inChild([&] {
        scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
        if (!filter) return std::string("cannot take the rights calls away");
        for (int call : calls)
            if (seccomp_rule_add(filter, SCMP_ACT_ERRNO(error), call, 0) != 0) return std::string("no rule");
        if (seccomp_load(filter) != 0) return std::string("cannot take the rights calls away");
        const InstallReport report = installParts(kParts);
        return report.ok() ? std::string("installed") : describe(report.problems[0]) + "; " + outcome(report);
    });
}

const std::vector<int> kOwnerCalls = {SCMP_SYS(fchown), SCMP_SYS(fchownat), SCMP_SYS(chown), SCMP_SYS(lchown)};

std::string installWithoutRights() {
    std::vector<int> calls = kOwnerCalls;
    calls.insert(calls.end(), {SCMP_SYS(fchmod), SCMP_SYS(fchmodat), SCMP_SYS(chmod)});
    return installWithout(calls, ENOSYS);
}

class RightsThatCannotBeSet : public testing::TestWithParam<NoRightsCase> {};

TEST_P(RightsThatCannotBeSet, NeverWidenAnyFile) {
    const NoRightsCase& c = GetParam();
    AddonFolder folder;
    folder.writeAddon();
    chmod(kMainSettings, 0644);
    chmod(kSecondarySettings, c.secondaryMode);
    if (modeOf(kSecondarySettings) != c.secondaryMode) GTEST_SKIP() << "this file system keeps no modes";
    const auto before = folder.snapshot();
    const std::string result = installWithoutRights();
    if (!c.installs) {
        EXPECT_NE(result.find("access rights cannot be set here"), std::string::npos) << result;
        EXPECT_NE(result.find("nothing was changed"), std::string::npos) << result;
        EXPECT_EQ(folder.snapshot(), before);
        return;
    }
    ASSERT_EQ(result, "installed");
    EXPECT_NE(folder.read(kMainSettings), folder.read(kMainBackup));
    for (const auto& [file, old] : {std::pair{kMainSettings, 0644u}, {kMainBackup, 0644u},
                                    {kSecondarySettings, c.secondaryMode}, {kSecondaryBackup, c.secondaryMode}})
        EXPECT_EQ(modeOf(file) & ~old, 0u) << file << " is " << std::oct << modeOf(file);
}

// A player may replace a file of a group they cannot give files to: the new file is theirs and
// their group's, so the old group's rights (and its ACL) must not pass to the player's group.
TEST(AccessRightsNarrow, RightsOfAGroupThatCannotBeKeptGoToNone) {
    AddonFolder folder;
    folder.writeAddon();
    constexpr gid_t kOtherGroup = 4242;
    struct stat st;
    if (chown(kSecondarySettings, static_cast<uid_t>(-1), kOtherGroup) != 0 || chmod(kSecondarySettings, 02660) != 0 ||
        stat(kSecondarySettings, &st) != 0 || st.st_gid != kOtherGroup || (st.st_mode & 07777) != 02660)
        GTEST_SKIP() << "files cannot be given to another group here";
    const std::string acl = aclWithNamedUser();
    const bool hasAcl = setxattr(kSecondarySettings, "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    const std::string result = installWithout(kOwnerCalls, EPERM);
    ASSERT_EQ(result, "installed");
    ASSERT_EQ(stat(kSecondarySettings, &st), 0);
    EXPECT_NE(st.st_gid, kOtherGroup);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << (st.st_mode & 07777);
    if (hasAcl) {
        EXPECT_EQ(attribute(kSecondarySettings, "system.posix_acl_access"), "(none)");
    }
    // The backup is the old file, with its group and rights.
    ASSERT_EQ(stat(kSecondaryBackup, &st), 0);
    EXPECT_EQ(st.st_gid, kOtherGroup);
}

INSTANTIATE_TEST_SUITE_P(Modes, RightsThatCannotBeSet, testing::ValuesIn(kNoRightsCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::access_rights_test
#endif

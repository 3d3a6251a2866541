// A replaced file keeps the access rights of the file it replaces: mode, ACL and extended
// attributes; a backup keeps those of the file it holds. No right is ever widened.
#include "files.h"
#include "fixture.h"
#include "install.h"
#include "parts.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <cstdint>
#include <string>

namespace changer {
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

}  // namespace
}  // namespace changer
#endif

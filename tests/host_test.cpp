// changer -C: a folder's name, as the command line gives it, reaches the system intact whatever
// its characters (on Windows too, where the code page cannot spell every name).
#include "fixture.h"
#include "host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace changer::host_test {
namespace {

using testing_support::AddonFolder;

// The folder of a UTF-8 name below the current one, as the system names it.
std::filesystem::path below(const std::filesystem::path& base, const std::string& utf8) {
#ifdef _WIN32
    std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0) - 1, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), static_cast<int>(wide.size()) + 1);
    return base / wide;
#else
    return base / utf8;  // the bytes as they are
#endif
}

class EnterFolder : public testing::TestWithParam<const char*> {};

TEST_P(EnterFolder, WorksInTheFolderOfThatName) {
    AddonFolder base;
    const std::string name = GetParam();
    std::filesystem::create_directory(below(base.path(), name));
    std::string why;
    ASSERT_TRUE(enterFolder(name, why)) << why;
    std::ofstream("here.txt") << "written after -C";
    EXPECT_TRUE(std::filesystem::exists(below(base.path(), name) / "here.txt"));
}

INSTANTIATE_TEST_SUITE_P(Names, EnterFolder,
                         testing::Values("plain", "Spiele \xC3\x84", "U\xC5\x81ukasz", "\xE4\xB8\xAD\xE6\x96\x87 mods"));

TEST(EnterFolder, SaysWhyAMissingFolderCannotBeEntered) {
    AddonFolder base;
    std::string why;
    EXPECT_FALSE(enterFolder("no such folder", why));
    EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace changer::host_test

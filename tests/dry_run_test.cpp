// A dry run's verdict is the install's, whatever the temporary folder is like; its new files
// live there without a name, so that nothing is left when it ends, however it ends.
#include "files.h"
#include "fixture.h"
#include "install.h"
#include "parts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace changer::dry_run_test {
namespace {

using testing_support::AddonFolder;

const int kParts[] = {2, 2, 3, 2, 2, 2, 2, 2};

#ifndef _WIN32
namespace fs = std::filesystem;

enum class Temp { Missing, ReadOnly, Small, Usable };

struct TempCase {
    const char* name;
    Temp temp;
};

void PrintTo(const TempCase& c, std::ostream* out) { *out << c.name; }

class DryRunTempFolder : public testing::TestWithParam<TempCase> {};

// A temporary folder of the case's kind, mounted where the case needs one; empty when this
// machine does not let the test mount one.
std::string makeTemp(Temp kind, const fs::path& base) {
    const fs::path path = base / "tmp";
    if (kind == Temp::Missing) return (base / "no-such-folder").string();
    fs::create_directories(path);
    if (kind == Temp::Usable) return path.string();
    const char* options = kind == Temp::Small ? "size=8k" : "size=1m";
    unsigned long flags = kind == Temp::ReadOnly ? MS_RDONLY : 0;
    if (mount("tmpfs", path.c_str(), "tmpfs", flags, options) != 0) return "";
    return path.string();
}

TEST_P(DryRunTempFolder, GivesTheInstallsVerdict) {
    const TempCase& c = GetParam();
    AddonFolder folder;
    folder.writeAddon();
    const fs::path base = fs::temp_directory_path() / ("changer-dry-temp-" + std::to_string(getpid()));
    const std::string temp = makeTemp(c.temp, base);
    if (temp.empty()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved ? saved : "";
    setenv("TMPDIR", temp.c_str(), 1);
    const auto before = folder.snapshot();
    InstallOptions dry;
    dry.dryRun = true;
    InstallReport report = install(kPartsChanger, kParts, dry);
    if (saved) setenv("TMPDIR", savedValue.c_str(), 1);
    else unsetenv("TMPDIR");

    EXPECT_TRUE(report.ok()) << describe(report.problems[0]);
    EXPECT_EQ(folder.snapshot(), before);
    for (const PreparedFile& file : report.prepared) {
        if (!file.copyOf.empty()) continue;
        const bool shown = c.temp == Temp::Usable || (c.temp == Temp::Small && file.file == kSecondarySettings);
        EXPECT_EQ(file.unavailable.empty(), shown) << file.file << ": " << file.unavailable;
        EXPECT_EQ(file.prepared.empty(), !shown) << file.file;
    }
    // Nothing of the dry run has a name in the temporary folder, even while it lives.
    if (c.temp != Temp::Missing) {
        EXPECT_TRUE(fs::is_empty(temp));
    }
    report = {};
    if (c.temp == Temp::Small || c.temp == Temp::ReadOnly) umount(temp.c_str());
    fs::remove_all(base);
}

const TempCase kTempCases[] = {
    {"MissingTempFolder", Temp::Missing},
    {"ReadOnlyTempFolder", Temp::ReadOnly},
    {"TempFolderTooSmallForTheSettingsFile", Temp::Small},
    {"UsableTempFolder", Temp::Usable},
};

INSTANTIATE_TEST_SUITE_P(Temp, DryRunTempFolder, testing::ValuesIn(kTempCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A dry run killed at any moment leaves nothing in the temporary folder.
TEST(DryRunTempFolder, AKilledDryRunLeavesNothing) {
    AddonFolder folder;
    folder.writeAddon();
    std::string filler;
    for (int i = 0; filler.size() < (8u << 20); ++i) filler += "Filler" + std::to_string(i) + "=value\r\n";
    folder.write(kMainSettings, *folder.read(kMainSettings) + filler);
    const fs::path temp = fs::temp_directory_path() / ("changer-killed-dry-run-" + std::to_string(getpid()));
    fs::create_directories(temp);
    for (int round = 0; round < 5; ++round) {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("TMPDIR", temp.c_str(), 1);
            InstallOptions dry;
            dry.dryRun = true;
            const InstallReport report = install(kPartsChanger, kParts, dry);
            // Killed while the report still holds the new files open, at the latest.
            std::this_thread::sleep_for(std::chrono::seconds(10));
            _exit(report.ok() ? 0 : 1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 40 * round));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        EXPECT_TRUE(fs::is_empty(temp)) << "round " << round;
    }
    fs::remove_all(temp);
}
#endif

}  // namespace
}  // namespace changer::dry_run_test

// Another process exchanges the folder that holds a tool's files with a link to a folder outside
// the add-on, as fast as it can, while installs and restores run: nothing outside is made,
// written or removed, and every outcome is true of the real folder (a success holds the choice,
// a refusal changed nothing). By the system's resolution beneath the folder and by the walk that
// stands in where the system has none.
#include "fixture.h"
#include "folderroot.h"
#include "install.h"
#include "ownfiles.h"
#include "restore.h"
#include "toolfile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace changer::folder_race_test {
namespace {

namespace fs = std::filesystem;
using testing_support::AddonFolder;

// Everything the tool reads and writes is in car\, the folder the racer exchanges.
const char* const kToolText = R"(name = "race"
title = "Race Changer"
button = "Install"
warning = "Choose!"
success = "Installed"

[settings]
file = 'car\Car.ini'
backup = 'car\Car-ini.bak'

[[group]]
key = "engine"
label = "Engine"
placeholder = 'car\snd\choose.bmp'

[[group.option]]
key = "stock"
label = "Stock"
snippet = 'car\snd\stock.txt'
picture = 'car\snd\stock.bmp'

[[group.option]]
key = "sport"
label = "Sport"
snippet = 'car\snd\sport.txt'
picture = 'car\snd\sport.bmp'

[[block]]
marker = "; ---- engine ----"
lines = 3
group = "engine"

[whole]
file = 'car\Car_sound.ini'
backup = 'car\Car_sound-ini.bak'

[[whole.variant]]
file = 'car\snd\calm.ini'
when = { engine = ["stock"] }

[[whole.variant]]
file = 'car\snd\loud.ini'
when = { engine = ["sport"] }
)";

const Tool& raceTool() {
    static const std::shared_ptr<const Tool> tool = [] {
        ToolFileError error;
        auto read = readToolText(kToolText, "race.toml", error);
        if (!read) throw std::runtime_error(error.text());
        return read;
    }();
    return *tool;
}

struct RaceCase {
    const char* name;
    bool bySystem;  // openat2; else the walk of one name at a time
};

void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.name; }

// An install and a restore each: 1,000 commands a resolution, 2,000 a file system (a command
// takes 25 ms on NTFS under FUSE, beside the racer 50).
constexpr int kRounds = 500;

// A file's bytes through an open folder, whatever its name is now; "" when absent.
std::string bytesIn(int folder, const char* name) {
    const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? "" : "(unreadable)";
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return bytes;
}

// Every file of an open folder with its bytes, whatever the folder's name is now.
std::map<std::string, std::string> filesIn(int folder) {
    std::map<std::string, std::string> files;
    const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) return {{"", "(cannot be listed)"}};
    while (const dirent* entry = readdir(dir))
        if (entry->d_type != DT_DIR) files[entry->d_name] = bytesIn(folder, entry->d_name);
    closedir(dir);
    return files;
}

bool ownName(const std::string& name) { return name.find(".changer-") != std::string::npos; }

// A name an install makes beside its target and removes once done. One may stay only with the
// record that names it, for the next command to remove: where the racer took the folder away
// while a change cleaned up, the clean-up leaves it rather than remove a name in another folder.
bool leftOver(const std::map<std::string, std::string>& files) {
    const bool own = std::any_of(files.begin(), files.end(), [](const auto& file) { return ownName(file.first); });
    struct stat record {};
    return own && lstat(kUnfinishedRecord, &record) != 0;
}

// The files as the player knows them: without the hidden ones a change makes and removes.
std::map<std::string, std::string> players(std::map<std::string, std::string> files) {
    for (auto file = files.begin(); file != files.end();) file = ownName(file->first) ? files.erase(file) : std::next(file);
    return files;
}

// The whole file is written with the line ends the settings file has.
std::string withoutCr(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Every name below `root` with its kind, bytes and time of change: what must not move outside.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        lstat(entry.path().c_str(), &st);
        std::string described = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                                std::to_string(st.st_mtim.tv_nsec);
        if (S_ISREG(st.st_mode)) described += " " + testing_support::fileBytes(entry.path());
        entries[fs::relative(entry.path(), root).string()] = described;
    }
    return entries;
}

// Exchanges `a` and `b` until killed, counting the exchanges in `count`.
[[noreturn]] void race(const char* a, const char* b, std::atomic<long>* count) {
    for (;;)
        if (renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) == 0) ++*count;
}

class FolderRace : public testing::TestWithParam<RaceCase> {
protected:
    void TearDown() override { resolveBeneathBySystem(true); }
};

TEST_P(FolderRace, NothingOutsideIsTouchedAndEveryOutcomeIsTrue) {
    AddonFolder folder;
    const Tool& tool = raceTool();
    folder.writeAddon({&tool});
    // The outside folder holds an add-on too, so that an install led there would succeed.
    const fs::path outside = folder.path().string() + "-outside";
    fs::remove_all(outside);
    fs::copy(folder.path() / "car", outside, fs::copy_options::recursive);
    if (symlink(outside.c_str(), "car-link") != 0) GTEST_SKIP() << "no symbolic links here: " << std::strerror(errno);
    // NTFS under FUSE (ntfs-3g) cannot exchange two names in one step; three renames in its
    // place once left it with one folder under two names, which it then could not list.
    if (renameat2(AT_FDCWD, "car", AT_FDCWD, "car-link", RENAME_EXCHANGE) != 0)
        GTEST_SKIP() << "no exchange of two names in one step here: " << std::strerror(errno);
    ASSERT_EQ(renameat2(AT_FDCWD, "car", AT_FDCWD, "car-link", RENAME_EXCHANGE), 0) << std::strerror(errno);
    const auto outsideBefore = tree(outside);
    const int car = open("car", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(car, 0);
    const std::vector<std::string> choice[] = {testing_support::fixtureBlock(tool.spliced.blocks[0], "Stock"),
                                               testing_support::fixtureBlock(tool.spliced.blocks[0], "Sport")};
    const std::string variant[] = {bytesIn(car, "snd/calm.ini"), bytesIn(car, "snd/loud.ini")};

    resolveBeneathBySystem(GetParam().bySystem);
    auto* swaps = static_cast<std::atomic<long>*>(
        mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(swaps, MAP_FAILED);
    new (swaps) std::atomic<long>(0);
    const pid_t racer = fork();
    ASSERT_GE(racer, 0);
    if (racer == 0) race("car", "car-link", swaps);

    const std::vector<const Tool*> tools = {&tool};
    int completed = 0, refused = 0;
    std::string untrue;  // the first outcome found untrue
    const auto say = [&untrue](std::string what) {
        if (untrue.empty()) untrue = std::move(what);
    };
    for (int round = 0; round < kRounds && untrue.empty(); ++round) {
        // Each outcome is checked in the real folder, through the handle held on it.
        const int pick = round % 2;
        const auto held = filesIn(car);
        const int choices[] = {pick + 1};
        const InstallReport installed = install(tool, choices);
        const auto holding = filesIn(car);
        const std::string mainNow = bytesIn(car, "Car.ini"), wholeNow = bytesIn(car, "Car_sound.ini");
        if (leftOver(holding)) say("an install left a file of its own beside its targets, with no record of it");
        if (installed.ok()) {
            ++completed;
            const bool holds = std::all_of(choice[pick].begin(), choice[pick].end(), [&](const std::string& line) {
                return mainNow.find(line + "\r\n") != std::string::npos;
            });
            if (!holds || withoutCr(wholeNow) != withoutCr(variant[pick]))
                say("an install said done without the choice in the files:\n" + mainNow + "\n" + wholeNow);
        } else {
            ++refused;
            if (players(holding) != players(held)) say("a refused install changed the files");
        }
        const std::string backup = bytesIn(car, "Car-ini.bak"), wholeBackup = bytesIn(car, "Car_sound-ini.bak");
        const std::string before = bytesIn(car, "Car.ini"), wholeBefore = bytesIn(car, "Car_sound.ini");
        const auto restoring = filesIn(car);
        const InstallReport restored = restore(tools, RestoreFrom::Backups);
        const auto restoredFiles = filesIn(car);
        const std::string after = bytesIn(car, "Car.ini"), wholeAfter = bytesIn(car, "Car_sound.ini");
        if (leftOver(restoredFiles)) say("a restore left a file of its own beside its targets, with no record of it");
        const auto wrote = [&](const char* file) {
            return std::find(restored.written.begin(), restored.written.end(), file) != restored.written.end();
        };
        if (restored.ok()) {
            ++completed;
            if (after != (wrote(tool.spliced.file) ? backup : before) ||
                wholeAfter != (wrote(tool.wholeFile->file) ? wholeBackup : wholeBefore))
                say("a restore said done without the backups in the files");
        } else {
            ++refused;
            // Its start may remove what an earlier change left with its record, and nothing else.
            if (players(restoredFiles) != players(restoring)) say("a refused restore changed the files");
        }
    }
    kill(racer, SIGKILL);
    waitpid(racer, nullptr, 0);
    const long exchanged = swaps->load();
    munmap(swaps, sizeof(std::atomic<long>));
    // The real folder back under its name, for the folder's clean-up.
    struct stat named {};
    if (lstat("car", &named) == 0 && S_ISLNK(named.st_mode)) renameat2(AT_FDCWD, "car", AT_FDCWD, "car-link", RENAME_EXCHANGE);
    close(car);

    EXPECT_EQ(untrue, "");
    EXPECT_EQ(tree(outside), outsideBefore);
    EXPECT_GT(exchanged, 0) << "the racer never exchanged the folders";
    EXPECT_GT(completed, 0) << "no command completed beside the racer (" << refused << " refused)";
    std::printf("%d commands completed, %d refused, %ld exchanges\n", completed, refused, exchanged);
    fs::remove_all(outside);
}

INSTANTIATE_TEST_SUITE_P(Resolution, FolderRace,
                         testing::Values(RaceCase{"BySystem", true}, RaceCase{"ByWalk", false}),
                         [](const testing::TestParamInfo<RaceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::folder_race_test

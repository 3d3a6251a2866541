// What the fault, kill, concurrency and host tests share: the files an install writes, and
// installs run in processes of their own (install_child beside the test program).
#pragma once

#include "fixture.h"
#include "install_child.h"
#include "report.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace changer::testing_support {

// The parts install the tests make, and the files it writes.
extern const int kParts[8];
extern const char* const kWritten[4];

using Files = std::map<std::string, std::optional<std::string>>;

Files writtenFiles(const AddonFolder& folder);
bool hasTemporaryFiles(const AddonFolder& folder);

// The changes the fault and kill tests fail and put back: the parts install of kParts, and a
// restore of every test tool's settings files from their backups or from the originals.
enum class Change { Install, Restore, RestoreOriginals };
InstallReport makeChange(Change change);

// The add-on of every test tool after two parts installs: backups and originals of both
// settings files, and a last change for a restore to go back from.
void writeInstalledTwice(AddonFolder& folder);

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

// Starts install_child, beside this test program, to install `tool` with `choices` in the current folder.
Child startInstall(const std::string& tool, const std::string& choices);

// The child's exit status and what it printed.
struct Ended {
    int status;
    std::string printed;
    bool ranOurCode() const { return printed.find(testing_support::kChildStarted) != std::string::npos; }
};

Ended waitFor(const Child& child);

// Runs the installs at once and waits for all. Now and then Wine fails to start a process
// before any of our code runs; such a child is started again (its install then follows the
// others') instead of being taken for an install that failed.
std::vector<Ended> runTogether(const std::vector<std::pair<std::string, std::string>>& jobs);

}  // namespace changer::testing_support

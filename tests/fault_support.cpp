/*
 * Starts installs in processes of their own, collects what they print, and prepares the changes
 * and folder states that the fault tests share. A child gets its order through an environment
 * variable and writes both output streams to a log of its own; startInstall hands back the process
 * and that log. waitFor then ends the pair: it waits, reads the log and deletes it, so each Child
 * must go through it exactly once. runTogether builds on both, and makeChange and
 * writeInstalledTwice work inside the test's own process.
 */
#include "fault_support.h"

#include "parts.h"
#include "restore.h"
#include "test_tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#endif

namespace changer::testing_support {

const int kParts[8] = {2, 2, 3, 2, 2, 2, 2, 2};
const char* const kWritten[4] = {kMainSettings, kMainBackup, kSecondarySettings, kSecondaryBackup};

// The map has an entry for each of the four names, so comparing two results covers every one of
// them.
Files writtenFiles(const AddonFolder& folder) {
    Files files;
    for (const char* file : kWritten) files[file] = folder.read(file);
    return files;
}

bool hasTemporaryFiles(const AddonFolder& folder) {
    for (const auto& [name, bytes] : folder.snapshot())
        if (name.find(".changer-") != std::string::npos) return true;
    return false;
}

// The variable is set just before the start and removed right after, and it belongs to the whole
// process, so two threads must not call this at once. A failed start throws nothing: it is kept in
// startError for waitFor to report.
Child startInstall(const std::string& tool, const std::string& choices) {
    static int started = 0;
    // Unique per process too: rand() repeats its numbers in every run, and two runs at once (two
    // builds' tests) would write and remove each other's logs.
    static const unsigned run = std::random_device{}();
    Child child;
    child.log = std::filesystem::temp_directory_path() /
                ("changer-child-" + std::to_string(run) + "-" + std::to_string(started++) + ".log");
#ifdef _WIN32
    SetEnvironmentVariableA(kChildInstallVariable, (tool + " " + choices).c_str());
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string program = (std::filesystem::path(self).parent_path() / testing_support::kChildProgram).string();
    std::string command = "\"" + program + "\"";
    // TRUE makes the log handle inheritable; the child receives it only because CreateProcessA is
    // also told to inherit handles.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE log = CreateFileW(child.log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = log;
    startup.hStdError = log;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        // Only the thread handle is closed here; the process handle stays open until waitFor has
        // read the exit code.
        CloseHandle(process.hThread);
        child.process = process.hProcess;
    } else {
        child.startError = "CreateProcess failed with error " + std::to_string(GetLastError());
    }
    // The child holds its own inherited handle, so closing this one does not cut off its output.
    if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
    SetEnvironmentVariableA(kChildInstallVariable, nullptr);
#else
    // Spawned, not forked: a fork copies the page tables of this (under ASan, huge) process only
    // for the exec to throw them away.
    const std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / testing_support::kChildProgram).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The log is opened once as stderr and then duplicated to stdout. Both share one file
    // position, so neither stream overwrites the other, and the open must come before the
    // duplicate.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, child.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(testing_support::kChildProgram), nullptr};
    setenv(kChildInstallVariable, (tool + " " + choices).c_str(), 1);
    // posix_spawn returns its error number, so the message is made from the result and not from
    // errno.
    const int error = posix_spawn(&child.process, program.c_str(), &actions, nullptr, argv, environ);
    unsetenv(kChildInstallVariable);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        // After a failed spawn the pid is not to be relied on; -1 makes waitFor skip the wait.
        child.process = -1;
        child.startError = "posix_spawn failed: " + std::string(std::strerror(error));
    }
#endif
    return child;
}

Ended waitFor(const Child& child) {
    // A child that never started keeps these values: status 1 and the start error as its text.
    Ended ended{1, child.startError};
#ifdef _WIN32
    if (child.process) {
        WaitForSingleObject(child.process, INFINITE);
        DWORD code = 1;
        GetExitCodeProcess(child.process, &code);
        CloseHandle(child.process);
        ended.status = static_cast<int>(code);
    }
#else
    if (child.process > 0) {
        int status = 0;
        waitpid(child.process, &status, 0);
        // An exit with 3 gives 3; a child ended by a signal gives 128, whichever signal it was.
        ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
#endif
    // Appended, so that a start error stays in front of whatever the log holds.
    ended.printed += testing_support::fileBytes(child.log);
    std::error_code ignored;
    std::filesystem::remove(child.log, ignored);
    return ended;
}

std::vector<Ended> runTogether(const std::vector<std::pair<std::string, std::string>>& jobs) {
    std::vector<Child> children;
    // All children are started before the first wait; waiting inside this loop would run the
    // installs one after another.
    for (const auto& [tool, choices] : jobs) children.push_back(startInstall(tool, choices));
    std::vector<Ended> ended;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        ended.push_back(waitFor(children[i]));
        // Only a child that never printed the start marker is repeated, at most three times, so a
        // job gets four starts at most. An install that ran and failed keeps its result.
        for (int again = 0; again < 3 && !ended.back().ranOurCode(); ++again) {
            std::fprintf(stderr, "a child install did not start (exit %d): %s\nstarting it again\n", ended.back().status,
                         ended.back().printed.c_str());
            ended.back() = waitFor(startInstall(jobs[i].first, jobs[i].second));
        }
    }
    return ended;
}

InstallReport makeChange(Change change) {
    switch (change) {
    case Change::Install: return installParts(kParts);
    case Change::Restore: return restore(testTools(), RestoreFrom::Backups);
    case Change::RestoreOriginals: return restore(testTools(), RestoreFrom::Originals);
    }
    // Reached only by a value outside the enum; without a default label the compiler can warn when
    // a new Change is not handled.
    return {};
}

// A failed ASSERT returns from this function only, so a caller that needs the state must check
// HasFatalFailure afterwards.
void writeInstalledTwice(AddonFolder& folder) {
    folder.writeAddon(testTools());
    // The second changes both settings files (lights and extra lights choose the secondary one's
    // variant), so that a restore has each to put back: one that would write the bytes already
    // there writes nothing.
    const int first[] = {1, 1, 1, 1, 1, 1, 1, 1}, second[] = {2, 2, 2, 1, 2, 1, 2, 1};
    ASSERT_TRUE(installParts(first).ok());
    ASSERT_TRUE(installParts(second).ok());
}

}  // namespace changer::testing_support

// Files on disk: reading one, replacing one all-or-nothing, and the lock that lets one install
// at a time work in a folder.
#pragma once

#include "lines.h"
#include "report.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace changer {

struct IoFailure {
    Fault fault = Fault::NotReadable;
    std::string detail;  // the system's words
};

// A regular file opened for reading, bytes as stored (the line model lives in LineReader).
// Folders, pipes, devices and sockets are refused without waiting on them.
class FileSource final : public ByteSource {
public:
    ~FileSource() override;
    // Opens `hostPath`; on failure returns null and says why.
    static std::unique_ptr<FileSource> open(const std::string& hostPath, IoFailure& why);

    std::ptrdiff_t read(char* buffer, std::size_t size) override;
    std::string errorText() const override { return error_; }

private:
    FileSource() = default;
#ifdef _WIN32
    void* handle_ = nullptr;  // HANDLE
#else
    int fd_ = -1;
#endif
    std::string error_;
};

// Whether a regular file is at `hostPath` (a link to one counts); false for nothing there.
// Anything else there is a failure.
bool regularFileExists(const std::string& hostPath, IoFailure& why);

// New content for a file, prepared in a temporary file and moved over the target only when
// commit() is called, so the target holds either all of its old bytes or all of its new ones.
// Until then nothing in the target's folder changes but the temporary file, which an
// uncommitted replacement deletes.
class ReplacementFile final : public ByteSink {
public:
    ReplacementFile() = default;
    ~ReplacementFile() override;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Checks the target (checkReplaceable), then creates the temporary file beside it, or in
    // `elsewhere` when given (a dry run: such a replacement is never committed). The new file
    // keeps the target's permissions; a copy (`copyOf`, a backup) takes those of its original
    // instead, so that a private file's backup stays private.
    bool open(const std::string& hostTarget, IoFailure& why, const std::string& elsewhere = "",
              const std::string& copyOf = "");
    bool write(const char* data, std::size_t size) override;
    std::string errorText() const override { return failure_.detail; }
    // Flushes the content to disk and closes the temporary file; it can then be read.
    bool finish(IoFailure& why);
    // Checks the target again and moves the finished temporary file over it.
    bool commit(IoFailure& why);
    const std::string& tempPath() const { return temp_; }
    // Leaves the finished temporary file where it is (in a dry run's folder, which removes it).
    void release() { exists_ = false; }
    // The failure of the last write, for a caller that only learned "false".
    const IoFailure& failure() const { return failure_; }

private:
    void discard();

    std::string target_, temp_;
#ifdef _WIN32
    void* handle_ = nullptr;  // HANDLE
#else
    int fd_ = -1;
    unsigned long long written_ = 0, started_ = 0;  // bytes written; bytes sent to disk early
#endif
    bool exists_ = false;  // the temporary file is there
    IoFailure failure_;
};

// Whether both paths name one existing file (through a link, or as hard links of it).
bool sameFile(const std::string& a, const std::string& b);

// Whether `hostPath` is a link (a symbolic link; on Windows any reparse point).
bool isLink(const std::string& hostPath);

// Whether replacing `hostTarget` writes another file: a link, whose target is what a
// replacement replaces (POSIX; Windows replaces the link itself).
bool replacesThroughLink(const std::string& hostTarget);

// What a replacement checks before it creates anything, without writing: the target is a
// regular file or absent, not read-only, and its folder is there and lets files be made.
bool checkReplaceable(const std::string& hostTarget, IoFailure& why);

// Temporary files that replacements of `hostTarget` left beside it when their process was
// killed before it could delete them, unchanged for at least `age` (a younger one may belong to
// an install that is running now without sharing our lock). Host paths.
std::vector<std::string> leftoverReplacements(const std::string& hostTarget, std::chrono::seconds age);

// Deletes a file; false, saying why, when it cannot.
bool removeFile(const std::string& hostPath, IoFailure& why);

// A folder of its own outside the add-on for a dry run's files, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }  // empty if it could not be made

private:
    std::string path_;
};

// One install at a time in the current folder: held from the first read to the last move.
// Natively a lock on the folder itself; on Windows a named mutex of the folder's full path.
// Neither leaves anything behind when its holder ends, however it ends.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // Waits up to `wait` for another holder to let go; false, saying why, if it does not.
    bool acquire(std::chrono::milliseconds wait, IoFailure& why);

private:
#ifdef _WIN32
    void* mutex_ = nullptr;  // HANDLE
#else
    int fd_ = -1;
#endif
};

// How long a replacement keeps retrying a target that another program holds (Windows).
void setLockRetryBudget(std::chrono::milliseconds budget);

// For tests: the n-th file operation of a replacement from now on (create, write, flush,
// close, move; counted from 1) fails as a device error would; 0 switches this off.
void failFileOperation(int n);

}  // namespace changer

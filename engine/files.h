// Files on disk: reading one, and replacing one all-or-nothing.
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

// A file opened for reading, bytes as stored (the line model lives in LineReader).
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

// Replaces a file so that it holds either all of its old bytes or all of its new ones: the new
// content goes to a temporary file beside the target, is flushed to disk and then moved over
// it. Nothing is moved unless commit() is called and every step up to it succeeded; an
// uncommitted replacement deletes its temporary file.
class ReplacementFile final : public ByteSink {
public:
    ReplacementFile() = default;
    ~ReplacementFile() override;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Refuses a read-only target, then creates the temporary file.
    bool open(const std::string& hostTarget, IoFailure& why);
    bool write(const char* data, std::size_t size) override;
    std::string errorText() const override { return failure_.detail; }
    // Flushes to disk, closes and moves the temporary file over the target.
    bool commit(IoFailure& why);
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
    bool open_ = false;
    IoFailure failure_;
};

// What ReplacementFile::open checks before it creates anything: the target is not a folder,
// not read-only, and its folder exists.
bool checkReplaceable(const std::string& hostTarget, IoFailure& why);

// A dry run: while one exists, installs keep each file's new content in memory instead of
// replacing the file, and a later step that reads such a file reads the new content. Nothing
// on disk changes.
class DryRun {
public:
    struct Change {
        std::string file;      // as the tables write it
        std::string hostPath;  // the file on this host
        std::string content;   // what the install would write
    };
    DryRun();
    ~DryRun();
    DryRun(const DryRun&) = delete;
    DryRun& operator=(const DryRun&) = delete;

    static DryRun* active();
    void record(std::string file, std::string hostPath, std::string content);
    const Change* find(const std::string& hostPath) const;
    const std::vector<Change>& changes() const { return changes_; }

private:
    std::vector<Change> changes_;
};

// Opens a file for reading; during a dry run, the content an earlier step would have written.
std::unique_ptr<ByteSource> openForReading(const std::string& hostPath, IoFailure& why);

// How long a replacement keeps retrying a target that another program holds (Windows).
void setLockRetryBudget(std::chrono::milliseconds budget);

// For tests: the n-th file operation of a replacement from now on (create, write, flush,
// close, move; counted from 1) fails as a device error would; 0 switches this off.
void failFileOperation(int n);

}  // namespace changer

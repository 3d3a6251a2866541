// Files on disk: reading one, replacing one all-or-nothing, and the lock that lets one install
// at a time work in a folder.
#pragma once

#include "lines.h"
#include "ownfiles.h"
#include "report.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace changer {

#ifdef _WIN32
namespace detail {
class Beneath;
struct DropBeneath {
    void operator()(Beneath* at) const;
};
}  // namespace detail
#endif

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
    // Where the open file is, named as whereItLeads names it: where the name led when it was
    // opened, whatever has been swapped in since. Empty when the system cannot tell.
    std::string leadsTo() const;
    // Reads from the first byte again; false, with errorText(), when the system will not.
    bool rewind();

private:
    FileSource() = default;
#ifdef _WIN32
    void* handle_ = nullptr;  // HANDLE
#else
    int fd_ = -1;
    std::uint64_t at_ = 0;  // where the next read starts: reads say where, a rewind asks nothing
    std::string leads_;     // leadsTo() of a file in the add-on's folder itself, known at the open
#endif
    std::string error_;
};

// Whether a regular file is at `hostPath` (a link to one counts); false for nothing there.
// Anything else there is a failure.
bool regularFileExists(const std::string& hostPath, IoFailure& why);

// A look at a name (the calls below that answer what is there, and where a link leads) that
// fails for another reason than nothing being there answers as if nothing were, and is counted
// here: a command takes the count as it begins and acts on nothing it decided once it grew.
std::uint64_t lookupFailures();
// Whether a look failed since the count was `from`: true with the last one's name (a host
// path) and words.
bool lookupFailedSince(std::uint64_t from, std::string& where, IoFailure& why);

// Which file a path names: the same on every name of it (hard links, links followed).
struct FileIdentity {
    std::uint64_t volume = 0, index = 0;
    bool known = false;
    bool operator==(const FileIdentity& o) const { return known && o.known && volume == o.volume && index == o.index; }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};
// False when nothing is there.
bool identityOf(const std::string& hostPath, FileIdentity& id);
// The file's number on its volume, quick to ask where identityOf is not (Wine asks another
// process for every volume): one file has one number by every name, but files on two volumes
// may share one, so equal numbers are confirmed with identityOf. False when nothing is there.
bool fileNumberOf(const std::string& hostPath, std::uint64_t& number);

// The path a replacement of `hostTarget` really replaces: natively a link is followed, so a
// linked settings file stays a link; Windows replaces the link itself.
std::string replacedPath(const std::string& hostTarget);

// Whether anything (a file, a link, a folder) is at `hostPath`, without following a link.
bool somethingAt(const std::string& hostPath);

// New content for a file, written to a new file of its own (beside the target, so that a move
// puts it in place) and flushed to disk. A replacement that is not kept is deleted.
class ReplacementFile final : public ByteSink {
public:
    ReplacementFile() = default;
    ~ReplacementFile() override;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates `hostPath`, which must not exist. It takes the access rights of `rightsOf` (the
    // file it will replace, or a backup's original) when that exists: mode, ACL and extended
    // attributes natively, attributes and security descriptor on Windows; never wider ones.
    // `onMade` is called as soon as the file exists, before anything else is done to it.
    bool open(const std::string& hostPath, const std::string& rightsOf, IoFailure& why,
              const std::function<bool(const FileIdentity&)>& onMade = nullptr);
    bool write(const char* data, std::size_t size) override;
    std::string errorText() const override { return failure_.detail; }
    // Flushes the content to disk and closes the file; it can then be read and moved.
    bool finish(IoFailure& why);
    const std::string& path() const { return path_; }
    const FileIdentity& identity() const { return identity_; }
    // The file stays: from now on it is the caller's.
    void keep() { exists_ = false; }
    // The failure of the last write, for a caller that only learned "false".
    const IoFailure& failure() const { return failure_; }

private:
    void discard();

    std::string path_;
#ifdef _WIN32
    void* handle_ = nullptr;  // HANDLE
    std::unique_ptr<detail::Beneath, detail::DropBeneath> at_;  // its folders, held while it lives
#else
    int fd_ = -1;
    unsigned long long written_ = 0, started_ = 0;  // bytes written; bytes sent to disk early
#endif
    bool exists_ = false;  // the file is there and ours to delete
    FileIdentity identity_;
    IoFailure failure_;
};

// Makes `hostNew` (which must not exist) hold the bytes of `hostExisting`: the same file under
// a second name where the file system allows (and `how` asks for it), else a copy flushed to
// disk with the existing file's access rights. `made` is what now stands at `hostNew`.
// `made` is called as soon as the new file exists (before a copy's bytes are in it), so that a
// caller can write down what it made before it is filled; returning false gives up.
enum class SecondName { LinkOrCopy, Copy, LinkOnly };
// LinkOnly where no hard link can be made: false, with this as the failure's detail.
constexpr const char* kNoHardLinks = "the file system has no hard links here";
bool linkOrCopy(const std::string& hostExisting, const std::string& hostNew, SecondName how, FileIdentity& made,
                IoFailure& why, const std::function<bool(const FileIdentity&)>& onMade = nullptr);

// Moves `from` over `to` in one step: `to` holds its old file or the moved one, never neither.
bool moveOver(const std::string& from, const std::string& to, IoFailure& why);
// Moves `from` to `to`, where nothing may be: whatever is at `to` stays, and the move fails.
bool moveToFreeName(const std::string& from, const std::string& to, IoFailure& why);

// Deletes `hostPath` only when it is the file `expected` names, and never what a link points to
// (a link's own identity differs, or the link is refused). False, saying why, otherwise.
bool removeProven(const std::string& hostPath, const FileIdentity& expected, IoFailure& why);

// Deletes a file the install planned but had not yet written down as made: a regular file known
// by this very name inside the add-on's folder, never a link nor what one points to.
bool removeUnproven(const std::string& hostPath, IoFailure& why);

// Makes the names made and moved in the folder of `hostPath` last across a power loss; false,
// saying why, when the system cannot promise that.
bool syncFolderOf(const std::string& hostPath, IoFailure& why);

// A file that is only ever appended to; an append is in the file at once for any process that
// reads it, and on disk once an append asks for it (which takes every earlier one with it).
// Whoever has it open holds a lock on it (a byte-range lock, which native and Windows programs
// under Wine both see, and which the system lets go of when its holder ends however it ends):
// a record whose writer still runs is never taken over, whatever became of the folder's lock.
class RecordFile {
public:
    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    // Creates `hostPath`, which must not exist, and locks it.
    bool create(const std::string& hostPath, IoFailure& why);
    // Opens the record at `hostPath` and takes its lock: Fault::Busy while its writer holds it.
    bool claim(const std::string& hostPath, IoFailure& why);
    // Every byte of a claimed record, when there are no more than `limit`; else false with
    // `bytes` holding the first limit + 1.
    bool readAll(std::string& bytes, std::size_t limit, IoFailure& why);
    // What is open: the same file as `hostPath` names now, or unknown.
    FileIdentity identity() const;
    bool append(const std::string& text, IoFailure& why, bool toDisk = false);
    void close();

private:
#ifdef _WIN32
    void* handle_ = nullptr;  // HANDLE
#else
    int fd_ = -1;
#endif
};

// A file without a name outside the add-on (in the temporary folder), for what a dry run
// would write: it goes when it is closed or its process ends, however that ends.
class ScratchFile final : public ByteSink {
public:
    ScratchFile() = default;
    ~ScratchFile() override;
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    bool open(IoFailure& why);
    bool write(const char* data, std::size_t size) override;
    std::string errorText() const override { return failure_.detail; }
    // A path that reads the file while it is open.
    const std::string& readPath() const { return readPath_; }
    const IoFailure& failure() const { return failure_; }

private:
#ifdef _WIN32
    void* handle_ = nullptr;  // HANDLE
#else
    int fd_ = -1;
    std::string named_;  // where the file keeps its name while it lives, else empty
#endif
    std::string readPath_;
    IoFailure failure_;
};

// Whether `hostPath` is a link (a symbolic link; on Windows any reparse point).
bool isLink(const std::string& hostPath);

// Whether replacing `hostTarget` writes another file: a link, whose target is what a
// replacement replaces (POSIX; Windows replaces the link itself).
bool replacesThroughLink(const std::string& hostTarget);

// What a replacement checks before it creates anything, without writing: the target is a
// regular file or absent, not read-only, and its folder is there and lets files be made.
bool checkReplaceable(const std::string& hostTarget, IoFailure& why);

// One install at a time in the current folder: held from the first read to the last move.
// A byte-range lock on the lock file (kLockFile), which no install replaces, so that every
// spelling of the folder's name, and native and Windows programs under Wine alike, meet on the
// one file. The system lets go of it when its holder ends, however it ends; the file holds no
// data. Where no file can be made (a read-only folder, where no install can write anyway) the
// lock falls back to the folder itself natively, and to none on Windows.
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
    void* handle_ = nullptr;  // HANDLE
#else
    int fd_ = -1;
#endif
};

// How long a replacement keeps retrying a target that another program holds (Windows).
void setLockRetryBudget(std::chrono::milliseconds budget);

// For tests and benchmarks: false makes every backup a copy, as on a file system without hard
// links (FAT, exFAT).
void allowHardLinks(bool allowed);

// For tests: the n-th file operation from now on (create, write, flush, close, link, copy,
// move; counted from 1) fails as a device error would; 0 switches this off.
void failFileOperation(int n);
// For tests: the n-th folder flush or removal of a file the install made from now on (counted
// from 1) fails as a device error would; 0 switches this off.
void failSyncOrRemoval(int n);
// For tests: the n-th look at a name from now on (its identity, number, kind, or a link's
// reading; counted from 1) fails as a device error would; 0 switches this off.
void failLookup(int n);


}  // namespace changer

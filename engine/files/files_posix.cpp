#include "files.h"
#include "files_common.h"
#include "leads.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#endif
#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace changer {

bool detail::lookAt(const std::string& hostPath, struct stat& st, bool follow) {
    if (injectedLookupFailure()) {
        errno = EIO;
    } else if ((follow ? ::stat(hostPath.c_str(), &st) : ::lstat(hostPath.c_str(), &st)) == 0) {
        return true;
    }
    // ENOENT and ENOTDIR say nothing is there; anything else, that it could not be told.
    if (errno != ENOENT && errno != ENOTDIR) {
        const int error = errno;
        lookupFailed(hostPath, std::strerror(error));
        errno = error;
    }
    return false;
}

std::string detail::realPathOf(const std::string& hostPath) {
    if (injectedLookupFailure()) {
        lookupFailed(hostPath, std::strerror(EIO));
        return "";
    }
    std::unique_ptr<char, void (*)(void*)> real(::realpath(hostPath.c_str(), nullptr), std::free);
    if (real) return real.get();
    if (errno != ENOENT && errno != ENOTDIR) lookupFailed(hostPath, std::strerror(errno));
    return "";
}

namespace {

IoFailure systemFailure(Fault fault, int error) { return {fault, std::strerror(error)}; }


Fault writeFault(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return Fault::NotWritable;
    case ENOENT:
    case ENOTDIR: return Fault::NotFound;
    case EBUSY:
    case ETXTBSY: return Fault::Locked;
    default: return Fault::WriteError;
    }
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A linked settings file stays a link: the file it points to is the one replaced.
std::string followLink(const std::string& path) {
    struct stat st;
    if (!detail::lookAt(path, st, false) || !S_ISLNK(st.st_mode)) return path;
    const std::string resolved = detail::realPathOf(path);
    return resolved.empty() ? path : resolved;
}

const IoFailure kNotRegular{Fault::NotRegular, ""};

// The folder a path names its file in, opened, and found to lead to the working folder (the
// add-on's) or below it. Names are made, moved and removed through it, never through the path
// again: a folder swapped for a link out of the add-on's folder after the guard looked takes
// nothing out with it.
class PinnedFolder {
public:
    PinnedFolder(const std::string& path, IoFailure& why) {
        const auto slash = path.rfind('/');
        name_ = slash == std::string::npos ? path : path.substr(slash + 1);
        // O_PATH: a folder its user may write in but not list serves all the same.
        fd_ = ::open(folderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            why = systemFailure(writeFault(errno), errno);
            return;
        }
        const std::string leads = openedAt(fd_);
        std::unique_ptr<char, void (*)(void*)> here(getcwd(nullptr, 0), std::free);
        const std::string root = here ? here.get() : "";
        // Without /proc there is no telling: the guard's look at the name stands.
        if (leads.empty() || root.empty() || leads == root || leadsInside(leads, root)) return;
        why = {Fault::NotWritable, leadsOutside(leads + "/" + name_)};
        ::close(std::exchange(fd_, -1));
    }
    ~PinnedFolder() {
        if (fd_ >= 0) ::close(fd_);
    }
    PinnedFolder(const PinnedFolder&) = delete;
    PinnedFolder& operator=(const PinnedFolder&) = delete;
    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const char* name() const { return name_.c_str(); }

    // Where an open file or folder is, by /proc; empty when that cannot be told.
    static std::string openedAt(int fd) {
        std::string name(PATH_MAX, '\0');
        const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name.data(), name.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= name.size() || name[0] != '/') return "";
        name.resize(static_cast<std::size_t>(n));
        return name;
    }

private:
    int fd_ = -1;
    std::string name_;
};

// Removes the name `path` where its folder is still inside the working folder.
bool unlinkInside(const std::string& path, IoFailure& why) {
    const PinnedFolder folder(path, why);
    if (!folder.ok()) return false;
    if (unlinkat(folder.fd(), folder.name(), 0) == 0) return true;
    why = systemFailure(writeFault(errno), errno);
    return false;
}

bool unlinkInside(const std::string& path) {
    IoFailure ignored;
    return unlinkInside(path, ignored);
}

// Linux's immutable and append-only attributes (chattr +i, +a) stop the move even for root, and
// only at the move: ask first. Null when neither is set or the file system has no such marks.
const char* lockedByAttribute(const std::string& path) {
#ifdef __linux__
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    int flags = 0;
    const bool known = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    if (known && (flags & FS_IMMUTABLE_FL)) return "immutable, chattr +i";
    if (known && (flags & FS_APPEND_FL)) return "append-only, chattr +a";
#else
    (void)path;
#endif
    return nullptr;
}

}  // namespace

FileSource::~FileSource() {
    if (fd_ >= 0) close(fd_);
}

std::unique_ptr<FileSource> FileSource::open(const std::string& hostPath, IoFailure& why) {
    // Without O_NONBLOCK, opening a pipe would wait for a writer that may never come.
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENXIO) why = kNotRegular;  // a socket
        else why = systemFailure(error == ENOENT || error == ENOTDIR ? Fault::NotFound : Fault::NotReadable, error);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        why = kNotRegular;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<FileSource> source(new FileSource);
    source->fd_ = fd;
    return source;
}

std::string FileSource::leadsTo() const { return PinnedFolder::openedAt(fd_); }

bool FileSource::rewind() {
    if (lseek(fd_, 0, SEEK_SET) == 0) return true;
    error_ = std::strerror(errno);
    return false;
}

std::ptrdiff_t FileSource::read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        error_ = std::strerror(errno);
        return -1;
    }
}

bool regularFileExists(const std::string& hostPath, IoFailure& why) {
    struct stat st;
    if (!detail::lookAt(hostPath, st, true)) {
        if (errno == ENOENT || errno == ENOTDIR) {
            why = {Fault::NotFound, ""};
            return false;
        }
        why = systemFailure(Fault::NotReadable, errno);
        return false;
    }
    if (S_ISREG(st.st_mode)) return true;
    why = kNotRegular;
    return false;
}

bool checkReplaceable(const std::string& hostTarget, IoFailure& why) {
    const std::string target = followLink(hostTarget);
    struct stat st;
    if (detail::lookAt(target, st, true)) {
        if (!S_ISREG(st.st_mode)) {
            why = kNotRegular;
            return false;
        }
        // No write bit means read-only, even for root, whom the move itself would not stop.
        if ((st.st_mode & 0222) == 0) {
            why = {Fault::ReadOnly, "the file has no write permission"};
            return false;
        }
        if (const char* mark = lockedByAttribute(target)) {
            why = {Fault::ReadOnly, std::string("the file is marked ") + mark};
            return false;
        }
    } else if (errno != ENOENT) {
        why = systemFailure(writeFault(errno), errno);
        return false;
    }
    // The new file is made in the folder: it must let us, as the move will need it too.
    const std::string folder = folderOf(target);
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        why = {writeFault(errno), "its folder: " + std::string(std::strerror(errno))};
        return false;
    }
    if (const char* mark = lockedByAttribute(folder)) {
        why = {Fault::ReadOnly, std::string("its folder is marked ") + mark};
        return false;
    }
    return true;
}

bool isLink(const std::string& hostPath) {
    struct stat st;
    return detail::lookAt(hostPath, st, false) && S_ISLNK(st.st_mode);
}

bool replacesThroughLink(const std::string& hostTarget) { return isLink(hostTarget); }

bool identityOf(const std::string& hostPath, FileIdentity& id) {
    struct stat st;
    if (!detail::lookAt(hostPath, st, true)) return false;
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
    return true;
}

bool fileNumberOf(const std::string& hostPath, std::uint64_t& number) {
    struct stat st;
    if (!detail::lookAt(hostPath, st, true)) return false;
    number = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

std::string replacedPath(const std::string& hostTarget) { return followLink(hostTarget); }

bool somethingAt(const std::string& hostPath) {
    struct stat st;
    return detail::lookAt(hostPath, st, false);
}

namespace {

FileIdentity identityOfFd(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

// Where a file system keeps no Unix rights (FAT under FUSE answers ENOSYS, the kernel's vfat
// EPERM), a new file has what the file system gives every file: kept when that is no wider than
// the old file's mode, so no one gains a right; refused otherwise. `error` is fchmod's.
bool rightsNoWider(int fd, mode_t old, int error, IoFailure& why) {
    struct stat made;
    const bool unsupported = error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == EPERM;
    if (!unsupported || fstat(fd, &made) != 0) {
        why = systemFailure(writeFault(error), error);
        return false;
    }
    if ((made.st_mode & ~old & 07777) == 0) return true;
    char modes[64];
    std::snprintf(modes, sizeof modes, "%04o where the file has %04o", made.st_mode & 07777u, old & 07777u);
    why = {Fault::NotWritable, "its access rights cannot be set here (" + std::string(std::strerror(error)) +
                                   ") and a new file gets wider ones: " + modes};
    return false;
}

// Gives `fd` the access rights of the file at `from`: owner where allowed, mode, then the
// extended attributes, among them the ACL, whose mask the mode's group bits stand for.
bool copyRights(const std::string& from, int fd, IoFailure& why) {
    struct stat st;
    if (!detail::lookAt(from, st, true)) return true;  // nothing to take them from (or counted)
    mode_t mode = st.st_mode & 07777;
    bool othersOwn = false;
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Not ours to change: the file stays ours and our group's. The old group's rights (and
        // a set-id bit, and the ACL, whose entries name the owner and group by place) would
        // then go to another group or owner, so they go to none.
        struct stat made;
        if (fstat(fd, &made) != 0) return why = systemFailure(writeFault(errno), errno), false;
        if (made.st_gid != st.st_gid) mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
        if (made.st_uid != st.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
        othersOwn = made.st_gid != st.st_gid || made.st_uid != st.st_uid;
    }
    if (fchmod(fd, mode) != 0 && !rightsNoWider(fd, mode, errno, why)) return false;
    const ssize_t size = listxattr(from.c_str(), nullptr, 0);
    if (size <= 0) return true;  // none, or a file system without them
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t got = listxattr(from.c_str(), names.data(), names.size());
    if (got < 0) return true;
    names.resize(static_cast<std::size_t>(got));
    for (std::size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        const ssize_t length = getxattr(from.c_str(), name.c_str(), nullptr, 0);
        if (length < 0) continue;
        std::string value(static_cast<std::size_t>(length), '\0');
        const ssize_t read = getxattr(from.c_str(), name.c_str(), value.data(), value.size());
        if (read < 0) continue;
        value.resize(static_cast<std::size_t>(read));
        // XFS shows root its ACLs a second time, in its own form.
        if (othersOwn && (name.rfind("system.posix_acl", 0) == 0 || name.rfind("trusted.SGI_ACL", 0) == 0)) continue;
        if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0) continue;
        // An ACL that cannot be kept would leave the mode's group bits (its mask) as the group's
        // rights: wider than the file had. Refuse rather than widen.
        if (name.rfind("system.posix_acl", 0) == 0) {
            why = {Fault::NotWritable, "its access control list cannot be kept: " + std::string(std::strerror(errno))};
            return false;
        }
    }
    return true;
}

int createNew(const std::string& path, IoFailure& why) {
    if (detail::injectedFailure()) {
        why = {Fault::WriteError, detail::kInjectedFailure};
        return -1;
    }
    const PinnedFolder folder(path, why);
    if (!folder.ok()) return -1;
    // Private until it takes the rights it is meant to have.
    const int fd = openat(folder.fd(), folder.name(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) why = systemFailure(writeFault(errno), errno);
    return fd;
}

bool flushAndClose(int& fd, IoFailure& why) {
    const IoFailure injected{Fault::WriteError, detail::kInjectedFailure};
    // Without the flush to disk, a crash after the move may leave an empty file.
    if (detail::injectedFailure()) return why = injected, false;
    if (fsync(fd) != 0) return why = systemFailure(Fault::WriteError, errno), false;
    if (detail::injectedFailure()) return why = injected, false;
    if (close(std::exchange(fd, -1)) != 0) return why = systemFailure(Fault::WriteError, errno), false;
    return true;
}

// The bytes of `in` after what is already in `out`: a clone of the file's blocks where the file
// system shares them, else the kernel's copy, else a plain read and write.
bool copyBytes(int in, int out, IoFailure& why) {
#ifdef FICLONE
    if (ioctl(out, FICLONE, in) == 0) return true;
#endif
    for (;;) {
        if (detail::injectedFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
        const ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0) return true;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return why = systemFailure(writeFault(errno), errno), false;
        break;
    }
    std::unique_ptr<char[]> buffer(new char[kDefaultLineBuffer]);
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), kDefaultLineBuffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return why = systemFailure(Fault::NotReadable, errno), false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.get() + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return why = systemFailure(writeFault(errno), errno), false;
            }
            done += w;
        }
    }
}

}  // namespace

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (exists_) unlinkInside(path_);
    exists_ = false;
}

bool ReplacementFile::open(const std::string& hostPath, const std::string& rightsOf, IoFailure& why,
                           const std::function<bool(const FileIdentity&)>& onMade) {
    discard();
    path_ = hostPath;
    fd_ = createNew(path_, why);
    if (fd_ < 0) return false;
    exists_ = true;
    written_ = started_ = 0;
    identity_ = identityOfFd(fd_);
    if (onMade && !onMade(identity_)) {
        why = {Fault::WriteError, "given up"};
        discard();
        return false;
    }
    if (!rightsOf.empty() && !copyRights(rightsOf, fd_, why)) {
        discard();
        return false;
    }
    failure_ = {};
    return true;
}

namespace {

// All of `data`, however the system splits it; `injectable`: a test may fail it.
bool writeAll(int fd, const char* data, std::size_t size, bool injectable, IoFailure& why) {
    while (size > 0) {
        if (injectable && detail::injectedFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return why = systemFailure(writeFault(errno), errno), false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool ReplacementFile::write(const char* data, std::size_t size) {
    if (fd_ < 0 || !writeAll(fd_, data, size, true, failure_)) return false;
    written_ += size;
#ifdef __linux__
    // Let the disk write while the pass goes on, so the flush waits only for the tail.
    constexpr unsigned long long kEarlyWrite = 8u << 20;
    if (written_ - started_ >= kEarlyWrite) {
        sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_), SYNC_FILE_RANGE_WRITE);
        started_ = written_;
    }
#endif
    return true;
}

bool ReplacementFile::finish(IoFailure& why) {
    // Any failure leaves the file gone.
    if (fd_ < 0 || !flushAndClose(fd_, why)) {
        if (fd_ < 0 && !exists_) why = failure_;
        discard();
        return false;
    }
    return true;
}

bool linkOrCopy(const std::string& hostExisting, const std::string& hostNew, SecondName how, FileIdentity& made,
                IoFailure& why, const std::function<bool(const FileIdentity&)>& onMade) {
    const std::string existing = followLink(hostExisting);
    if (how != SecondName::Copy && detail::hardLinksAllowed()) {
        if (detail::injectedFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
        const PinnedFolder from(existing, why), to(hostNew, why);
        if (!from.ok() || !to.ok()) return false;
        if (linkat(from.fd(), from.name(), to.fd(), to.name(), 0) == 0) {
            identityOf(hostNew, made);
            if (!onMade || onMade(made)) return true;
            unlinkat(to.fd(), to.name(), 0);
            return why = {Fault::WriteError, "given up"}, false;
        }
        // Only a file system without hard links, or the link's limit, falls back to a copy.
        if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != ENOTSUP && errno != EOPNOTSUPP)
            return why = systemFailure(writeFault(errno), errno), false;
    }
    if (how == SecondName::LinkOnly) return why = {Fault::NotWritable, kNoHardLinks}, false;
    const int in = ::open(existing.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return why = systemFailure(errno == ENOENT ? Fault::NotFound : Fault::NotReadable, errno), false;
    int out = createNew(hostNew, why);
    if (out < 0) {
        close(in);
        return false;
    }
    made = identityOfFd(out);
    const bool ok = (!onMade || onMade(made) || (why = {Fault::WriteError, "given up"}, false)) &&
                    copyRights(existing, out, why) && copyBytes(in, out, why) && flushAndClose(out, why);
    close(in);
    if (out >= 0) close(out);
    if (!ok) unlinkInside(hostNew);
    return ok;
}

bool moveOver(const std::string& from, const std::string& to, IoFailure& why) {
    if (detail::injectedFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
    const PinnedFolder source(from, why), target(to, why);
    if (!source.ok() || !target.ok()) return false;
    if (renameat(source.fd(), source.name(), target.fd(), target.name()) != 0)
        return why = systemFailure(writeFault(errno), errno), false;
    return true;
}

bool removeProven(const std::string& hostPath, const FileIdentity& expected, IoFailure& why) {
    struct stat st;
    if (!detail::lookAt(hostPath, st, false))
        return why = systemFailure(errno == ENOENT ? Fault::NotFound : Fault::NotReadable, errno), false;
    const FileIdentity found{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
    if (!S_ISREG(st.st_mode) || found != expected) return why = {Fault::NotWritable, "it is not the file the install made"}, false;
    if (detail::injectedCleanUpFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
    if (!unlinkInside(hostPath, why)) return false;
    return true;
}

bool removeUnproven(const std::string& hostPath, IoFailure& why) {
    struct stat st;
    if (!detail::lookAt(hostPath, st, false))
        return why = systemFailure(errno == ENOENT ? Fault::NotFound : Fault::NotReadable, errno), false;
    if (!S_ISREG(st.st_mode)) return why = {Fault::NotRegular, "it is not a file the install made"}, false;
    if (detail::injectedCleanUpFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
    if (!unlinkInside(hostPath, why)) return false;
    return true;
}

bool syncFolderOf(const std::string& hostPath, IoFailure& why) {
    if (detail::injectedCleanUpFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
    const int dir = ::open(folderOf(hostPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return why = systemFailure(Fault::WriteError, errno), false;
    // Some file systems (FUSE ones among them) cannot flush a folder: their names are as lasting
    // as they can make them.
    const bool synced = fsync(dir) == 0 || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
    if (!synced) why = systemFailure(Fault::WriteError, errno);
    close(dir);
    return synced;
}

namespace {

// The byte every holder of a record locks: the one the folder's lock uses, which a Windows
// program under Wine locks too.
bool lockRecord(int fd, short type, IoFailure& why) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(1) << 62;
    range.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &range) == 0) return true;
    if (errno == EWOULDBLOCK || errno == EAGAIN || errno == EACCES) return why = {Fault::Busy, ""}, false;
    return why = systemFailure(Fault::NotReadable, errno), false;
}

}  // namespace

RecordFile::~RecordFile() { close(); }

void RecordFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool RecordFile::create(const std::string& hostPath, IoFailure& why) {
    close();
    fd_ = createNew(hostPath, why);
    if (fd_ < 0) return false;
    fchmod(fd_, 0644);
    if (!lockRecord(fd_, F_WRLCK, why)) {
        // Nobody else can have opened a file this moment old and unnamed to them: a system
        // without such locks. Without the lock no running install would be safe from recovery.
        ::close(std::exchange(fd_, -1));
        unlinkInside(hostPath);
        if (why.fault == Fault::Busy) why = {Fault::NotWritable, "it cannot be locked"};
        return false;
    }
    return true;
}

bool RecordFile::claim(const std::string& hostPath, IoFailure& why) {
    close();
    short type = F_WRLCK;
    fd_ = ::open(hostPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0 && errno == EACCES) {
        // Not ours to write: a read lock meets a writer's lock all the same.
        type = F_RDLCK;
        fd_ = ::open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (fd_ < 0) return why = systemFailure(errno == ENOENT ? Fault::NotFound : Fault::NotReadable, errno), false;
    struct stat st;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        return why = kNotRegular, false;
    }
    if (!lockRecord(fd_, type, why)) {
        close();
        return false;
    }
    return true;
}

bool RecordFile::readAll(std::string& bytes, std::size_t limit, IoFailure& why) {
    bytes.clear();
    char buffer[16384];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd_, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return why = systemFailure(Fault::NotReadable, errno), false;
        if (n == 0) return true;
        bytes.append(buffer, static_cast<std::size_t>(n));
        at += n;
        if (bytes.size() > limit) {
            bytes.resize(limit + 1);
            return why = {Fault::NotReadable, "too large"}, false;
        }
    }
}

FileIdentity RecordFile::identity() const { return fd_ >= 0 ? identityOfFd(fd_) : FileIdentity{}; }

bool RecordFile::append(const std::string& text, IoFailure& why, bool toDisk) {
    if (fd_ < 0) return why = {Fault::WriteError, "not open"}, false;
    for (std::size_t done = 0; done < text.size();) {
        if (detail::injectedFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return why = systemFailure(writeFault(errno), errno), false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (toDisk && fdatasync(fd_) != 0) return why = systemFailure(Fault::WriteError, errno), false;
    return true;
}

ScratchFile::~ScratchFile() {
    if (fd_ >= 0) close(fd_);
    if (!named_.empty()) unlink(named_.c_str());
}

namespace {

constexpr decltype(statfs::f_type) kFuseMagic = 0x65735546;

// Whether `path` opens the file that `fd` holds.
bool opensTheSameFile(const std::string& path, int fd) {
    const int again = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (again < 0) return false;
    const bool same = identityOfFd(again) == identityOfFd(fd);
    close(again);
    return same;
}

}  // namespace

bool ScratchFile::open(IoFailure& why) {
    const char* base = std::getenv("TMPDIR");
    const std::string folder = base && *base ? base : "/tmp";
#ifdef O_TMPFILE
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd_ < 0) {
        // Without unnamed files: a name that goes at once, the descriptor keeps the file. Under
        // FUSE a removed open file lives on under a hidden name, which some (fusefat) lose and
        // never remove: there the file keeps its own name while it lives.
        std::string pattern = folder + "/changer-dry-run-XXXXXX";
        fd_ = mkostemp(pattern.data(), O_CLOEXEC);
        struct statfs where;
        if (fd_ >= 0 && fstatfs(fd_, &where) == 0 && where.f_type == kFuseMagic) named_ = pattern;
        else if (fd_ >= 0) unlink(pattern.c_str());
    }
    if (fd_ < 0) return why = systemFailure(writeFault(errno), errno), false;
    readPath_ = named_.empty() ? "/proc/self/fd/" + std::to_string(fd_) : named_;
    if (!opensTheSameFile(readPath_, fd_)) {
        close(std::exchange(fd_, -1));
        if (!named_.empty()) unlink(std::exchange(named_, {}).c_str());
        return why = {Fault::NotReadable, "no way to read the scratch file back"}, false;
    }
    return true;
}

bool ScratchFile::write(const char* data, std::size_t size) { return writeAll(fd_, data, size, false, failure_); }

FolderLock::~FolderLock() {
    if (fd_ >= 0) close(fd_);  // closing lets go of the lock
}

bool FolderLock::acquire(std::chrono::milliseconds wait, IoFailure& why) {
    // The same byte that a Windows program under Wine locks with LockFileEx: Wine holds such
    // locks as POSIX locks on the file, which open-file-description locks see.
    bool onFile = true;
    fd_ = ::open(kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        // No file can be made here, so no install can write here either: the folder serves.
        onFile = false;
        fd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd_ < 0) {
        why = systemFailure(Fault::NotWritable, errno);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = static_cast<off_t>(1) << 62;
        range.l_len = 1;
        const int got = onFile ? fcntl(fd_, F_OFD_SETLK, &range) : flock(fd_, LOCK_EX | LOCK_NB);
        if (got == 0) return true;
        if (errno != EWOULDBLOCK && errno != EAGAIN && errno != EACCES && errno != EINTR) {
            why = systemFailure(Fault::NotReadable, errno);
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            why = {Fault::Busy, ""};
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace changer

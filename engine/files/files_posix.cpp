#include "files.h"

#include "beneath.h"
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

namespace {

using detail::Place;
using detail::placeOf;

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

const IoFailure kNotRegular{Fault::NotRegular, ""};
const IoFailure kNotThere{Fault::NotFound, std::strerror(ENOENT)};

// The name `path` for an operation that changes it: beneath the root, the last name not
// followed. False, saying why, where it cannot be reached.
bool placed(const std::string& path, Place& place, IoFailure& why) {
    return placeOf(path, false, Fault::NotWritable, place, why);
}

// The same, for a name about to be made, moved or removed: its folder, held open since an
// earlier operation, must still be beneath the add-on's folder.
bool placedForChange(const std::string& path, Place& place, IoFailure& why, bool look = true) {
    // A change rests on a look of its own, and none kept from before it answers after it.
    detail::forgetLooks();
    const bool found = placeOf(path, false, Fault::NotWritable, place, why, look) && detail::stillBeneath(place, why);
    detail::forgetLooks();
    return found;
}

// The same where the operation's own call tells what is at the name: no look at it first.
bool namedForChange(const std::string& path, Place& place, IoFailure& why) { return placedForChange(path, place, why, false); }

// The file `path` names, a link at its name followed while it stays inside; false, saying why,
// where it leads out or nothing is there.
bool placedFile(const std::string& path, Fault outside, Place& place, IoFailure& why) {
    if (!placeOf(path, true, outside, place, why)) return false;
    return place.there() || (why = kNotThere, false);
}

FileIdentity identityOfStatus(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

FileIdentity identityOfFd(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return {};
    return identityOfStatus(st);
}

// Removes the name `path` where it still names the file `made`, never another file that took
// its name since.
void removeIfOurs(const std::string& path, const FileIdentity& made) {
    Place place;
    IoFailure ignored;
    if (!placedForChange(path, place, ignored) || !place.there() || identityOfStatus(place.status()) != made) return;
    unlinkat(place.dir(), place.name(), 0);
}

// Linux's immutable and append-only attributes (chattr +i, +a) stop the move even for root, and
// only at the move: ask first. Null when neither is set or the file system has no such marks.
// `marks`: what a look saw (Place::marks()), asked of the file itself only where it could not tell.
const char* lockedByAttribute(int dir, const char* name, int marks) {
#ifdef __linux__
    int flags = 0;
    if (marks >= 0) {
        flags = (marks & STATX_ATTR_IMMUTABLE ? FS_IMMUTABLE_FL : 0) | (marks & STATX_ATTR_APPEND ? FS_APPEND_FL : 0);
    } else {
        const int fd = openat(dir, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
        if (fd < 0) return nullptr;
        const bool known = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        ::close(fd);
        if (!known) return nullptr;
    }
    if (flags & FS_IMMUTABLE_FL) return "immutable, chattr +i";
    if (flags & FS_APPEND_FL) return "append-only, chattr +a";
#else
    (void)dir;
    (void)name;
    (void)marks;
#endif
    return nullptr;
}

// Whether new names can be made and moved in the folder `dir`: once for each folder in a check.
detail::FolderCheck checkFolder(int dir) {
    detail::FolderCheck check;
    if (detail::folderCheckKept(dir, check)) return check;
    if (faccessat(dir, ".", W_OK | X_OK, 0) != 0) {
        check.accessError = errno;
    } else {
        struct stat st;
        int marks = -1;
        check.mark = lockedByAttribute(dir, ".", detail::lookAt(dir, ".", st, marks) == 0 ? marks : -1);
    }
    detail::keepFolderCheck(dir, check);
    return check;
}

}  // namespace

FileSource::~FileSource() {
    if (fd_ >= 0) close(fd_);
}

std::unique_ptr<FileSource> FileSource::open(const std::string& hostPath, IoFailure& why) {
    Place place;
    int fd = -1;
    if (!hostPath.empty() && hostPath[0] == '/' && !detail::insideRoot(hostPath)) {
        // A file the caller names outside the add-on (a tool file given on the command line, a
        // dry run's scratch file): read where the name leads. Without O_NONBLOCK, opening a pipe
        // would wait for a writer that may never come.
        fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } else {
        for (bool again = detail::looksKept();; again = false) {
            if (!placedFile(hostPath, Fault::NotReadable, place, why)) return nullptr;
            // Folders, pipes and devices are not opened at all.
            if (!S_ISREG(place.status().st_mode)) return why = kNotRegular, nullptr;
            // O_NOFOLLOW: a link swapped in since the look is refused, not followed.
            fd = openat(place.dir(), place.name(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
            // A look kept from earlier in the step may be older than that link: look again, once,
            // so that where it leads decides.
            if (fd >= 0 || errno != ELOOP || !again) break;
            detail::forgetLooks();
        }
    }
    if (fd < 0) {
        const int error = errno;
        if (error == ENXIO || error == ELOOP) why = kNotRegular;  // a socket or a link, swapped in
        else why = systemFailure(error == ENOENT || error == ENOTDIR ? Fault::NotFound : Fault::NotReadable, error);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        why = kNotRegular;
        return nullptr;
    }
    // O_NONBLOCK does nothing to a regular file's reads. The read-ahead hint pays for itself on
    // a large file only.
    if (st.st_size >= (1 << 20)) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<FileSource> source(new FileSource);
    source->fd_ = fd;
    // Opened by its name in the add-on's folder itself, with no link followed: it is there.
    if (place.there() && detail::inRootItself(place)) source->leads_ = detail::rootName() + "/" + place.path();
    return source;
}

// Asked of the open file itself: a folder held open and moved out of the add-on since shows here.
std::string FileSource::leadsTo() const { return leads_.empty() ? detail::openedAt(fd_) : leads_; }

bool FileSource::rewind() {
    at_ = 0;
    return true;
}

std::ptrdiff_t FileSource::read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::pread(fd_, buffer, size, static_cast<off_t>(at_));
        if (n >= 0) return at_ += static_cast<std::uint64_t>(n), n;
        if (errno == EINTR) continue;
        error_ = std::strerror(errno);
        return -1;
    }
}

bool regularFileExists(const std::string& hostPath, IoFailure& why) {
    Place place;
    if (!placeOf(hostPath, true, Fault::NotReadable, place, why)) {
        // A link out of the folder is the guard's to refuse, in the words of what the command
        // does with the file: here only what it leads to is told, as a look (nothing is opened).
        struct stat st;
        if (detail::lastLeftTo().empty() || ::stat(detail::lastLeftTo().c_str(), &st) != 0) return false;
        return S_ISREG(st.st_mode) || (why = kNotRegular, false);
    }
    if (!place.there()) return why = {Fault::NotFound, ""}, false;
    if (S_ISREG(place.status().st_mode)) return true;
    why = kNotRegular;
    return false;
}

bool checkReplaceable(const std::string& hostTarget, IoFailure& why) {
    Place place;
    if (!placeOf(hostTarget, true, Fault::NotWritable, place, why)) {
        if (why.fault == Fault::NotFound) why.detail = "its folder: " + why.detail;
        return false;
    }
    if (place.there()) {
        const struct stat& st = place.status();
        if (!S_ISREG(st.st_mode)) {
            why = kNotRegular;
            return false;
        }
        // No write bit means read-only, even for root, whom the move itself would not stop.
        if ((st.st_mode & 0222) == 0) {
            why = {Fault::ReadOnly, "the file has no write permission"};
            return false;
        }
        if (const char* mark = lockedByAttribute(place.dir(), place.name(), place.marks())) {
            why = {Fault::ReadOnly, std::string("the file is marked ") + mark};
            return false;
        }
    }
    // The new file is made in the folder: it must let us, as the move will need it too.
    const detail::FolderCheck folder = checkFolder(place.dir());
    if (folder.accessError != 0) {
        why = {writeFault(folder.accessError), "its folder: " + std::string(std::strerror(folder.accessError))};
        return false;
    }
    if (folder.mark) {
        why = {Fault::ReadOnly, std::string("its folder is marked ") + folder.mark};
        return false;
    }
    return true;
}

bool isLink(const std::string& hostPath) {
    Place place;
    IoFailure why;
    return placed(hostPath, place, why) && place.there() && S_ISLNK(place.status().st_mode);
}

bool replacesThroughLink(const std::string& hostTarget) { return isLink(hostTarget); }

bool identityOf(const std::string& hostPath, FileIdentity& id) {
    Place place;
    IoFailure why;
    if (!placedFile(hostPath, Fault::NotReadable, place, why)) return false;
    id = identityOfStatus(place.status());
    return true;
}

bool fileNumberOf(const std::string& hostPath, std::uint64_t& number) {
    FileIdentity id;
    if (!identityOf(hostPath, id)) return false;
    number = id.index;
    return true;
}

std::string replacedPath(const std::string& hostTarget) {
    // A linked settings file stays a link: the file it points to is the one replaced, named
    // below the add-on's folder as every operation reaches it.
    if (!isLink(hostTarget)) return hostTarget;
    Place place;
    IoFailure why;
    if (!placeOf(hostTarget, true, Fault::NotWritable, place, why)) return hostTarget;
    return place.path();
}

bool somethingAt(const std::string& hostPath) {
    Place place;
    IoFailure why;
    if (placed(hostPath, place, why)) return place.there();
    // A link out of the folder is something, which no command may follow.
    return !detail::lastLeftTo().empty();
}

namespace {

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

// An open file's extended attributes: by its descriptor where it was opened for reading, else
// (a file its user may not read) by /proc, which reaches a descriptor opened only to be named.
class Attributes {
public:
    Attributes(int fd, bool readable) : fd_(fd), proc_(readable ? "" : "/proc/self/fd/" + std::to_string(fd)) {}
    ssize_t list(char* names, std::size_t size) const {
        return proc_.empty() ? flistxattr(fd_, names, size) : listxattr(proc_.c_str(), names, size);
    }
    ssize_t get(const char* name, void* value, std::size_t size) const {
        return proc_.empty() ? fgetxattr(fd_, name, value, size) : getxattr(proc_.c_str(), name, value, size);
    }

private:
    int fd_;
    std::string proc_;
};

// Gives `fd` the access rights of the open file `from`: owner where allowed, mode, then the
// extended attributes, among them the ACL, whose mask the mode's group bits stand for.
bool copyRightsOf(int from, bool readable, int fd, IoFailure& why) {
    struct stat st;
    if (fstat(from, &st) != 0) return why = detail::failedLook("", errno), false;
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
    const Attributes attributes(from, readable);
    const ssize_t size = attributes.list(nullptr, 0);
    if (size <= 0) return true;  // none, or a file system without them
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t got = attributes.list(names.data(), names.size());
    if (got < 0) return true;
    names.resize(static_cast<std::size_t>(got));
    for (std::size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        const ssize_t length = attributes.get(name.c_str(), nullptr, 0);
        if (length < 0) continue;
        std::string value(static_cast<std::size_t>(length), '\0');
        const ssize_t read = attributes.get(name.c_str(), value.data(), value.size());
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

// The same from the file at `from`; nothing to take them from is no failure.
bool copyRights(const std::string& from, int fd, IoFailure& why) {
    Place place;
    if (!placedFile(from, Fault::NotReadable, place, why)) return why.fault == Fault::NotFound;
    bool readable = true;
    int source = openat(place.dir(), place.name(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0 && errno == EACCES) {
        readable = false;
        source = openat(place.dir(), place.name(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    }
    if (source < 0) return errno == ENOENT || (why = systemFailure(Fault::NotReadable, errno), false);
    const bool copied = copyRightsOf(source, readable, fd, why);
    ::close(source);
    return copied;
}

// Makes the new file at `place`, private until it takes the rights it is meant to have.
int createAt(const Place& place, IoFailure& why) {
    if (detail::injectedFailure()) {
        why = {Fault::WriteError, detail::kInjectedFailure};
        return -1;
    }
    const int fd = openat(place.dir(), place.name(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) why = systemFailure(writeFault(errno), errno);
    return fd;
}

int createNew(const std::string& path, IoFailure& why) {
    Place place;
    if (!namedForChange(path, place, why)) return -1;  // O_EXCL: whatever is there stays
    return createAt(place, why);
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
    if (exists_) removeIfOurs(path_, identity_);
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

detail::LinkOutcome detail::hardLink(const std::string& existing, const std::string& made, FileIdentity& id,
                                    IoFailure& why) {
    Place from, to;
    detail::forgetLooks();  // the identity it gives is of the file linked now
    if (!placedFile(existing, Fault::NotReadable, from, why) || !namedForChange(made, to, why)) return LinkOutcome::Failed;
    if (linkat(from.dir(), from.name(), to.dir(), to.name(), 0) == 0) {
        // The new name is the file it was made from: the same handles, the same file.
        id = identityOfStatus(from.status());
        return LinkOutcome::Made;
    }
    // Only a file system without hard links, or the link's limit, falls back to a copy.
    if (errno == EXDEV || errno == EPERM || errno == EMLINK || errno == ENOTSUP || errno == EOPNOTSUPP)
        return LinkOutcome::NotHere;
    why = systemFailure(writeFault(errno), errno);
    return LinkOutcome::Failed;
}

bool detail::copyAsNewFile(const std::string& existing, const std::string& made, FileIdentity& id, IoFailure& why,
                           const std::function<bool(const FileIdentity&)>& onMade) {
    Place from, to;
    detail::forgetLooks();  // a change rests on looks of its own
    if (!placedFile(existing, Fault::NotReadable, from, why) || !namedForChange(made, to, why)) return false;
    const int in = openat(from.dir(), from.name(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return why = systemFailure(errno == ENOENT ? Fault::NotFound : Fault::NotReadable, errno), false;
    int out = createAt(to, why);
    if (out < 0) {
        close(in);
        return false;
    }
    id = identityOfFd(out);
    const bool ok = (!onMade || onMade(id) || (why = {Fault::WriteError, "given up"}, false)) &&
                    copyRightsOf(in, true, out, why) && copyBytes(in, out, why) && flushAndClose(out, why);
    close(in);
    if (out >= 0) close(out);
    if (!ok) removeIfOurs(made, id);
    return ok;
}

void detail::removeMade(const std::string& path, const FileIdentity& id) { removeIfOurs(path, id); }

bool moveOver(const std::string& from, const std::string& to, IoFailure& why) {
    if (detail::injectedFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
    Place source, target;
    if (!namedForChange(from, source, why) || !namedForChange(to, target, why)) return false;
    if (renameat(source.dir(), source.name(), target.dir(), target.name()) != 0)
        return why = systemFailure(writeFault(errno), errno), false;
    return true;
}

bool moveToFreeName(const std::string& from, const std::string& to, IoFailure& why) {
    if (detail::injectedFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
    Place source, target;
    if (!namedForChange(from, source, why) || !namedForChange(to, target, why)) return false;
    if (renameat2(source.dir(), source.name(), target.dir(), target.name(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return why = systemFailure(writeFault(errno), errno), false;
    // FUSE file systems (ntfs-3g, exfat-fuse, fusefat) refuse the flag: the name is looked at
    // through the same folder's handle just before the move, under the folder's lock. Never a
    // link and an unlink, which a kill between them would leave as one file by two names.
    struct stat st;
    if (fstatat(target.dir(), target.name(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return why = systemFailure(Fault::NotWritable, EEXIST), false;
    if (errno != ENOENT) return why = detail::failedLook(to, errno), false;
    if (renameat(source.dir(), source.name(), target.dir(), target.name()) != 0)
        return why = systemFailure(writeFault(errno), errno), false;
    return true;
}

namespace {

// Removes `hostPath`'s name where `fits` takes what is there; the look and the removal are made
// through the same folder's handle.
bool removeWhere(const std::string& hostPath, const std::function<bool(const struct stat&, IoFailure&)>& fits, IoFailure& why) {
    Place place;
    if (!placedForChange(hostPath, place, why)) return false;
    if (!place.there()) return why = kNotThere, false;
    if (!fits(place.status(), why)) return false;
    if (detail::injectedCleanUpFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
    if (unlinkat(place.dir(), place.name(), 0) != 0) return why = systemFailure(writeFault(errno), errno), false;
    return true;
}

}  // namespace

bool removeProven(const std::string& hostPath, const FileIdentity& expected, IoFailure& why) {
    return removeWhere(hostPath, [&](const struct stat& st, IoFailure& refused) {
        if (S_ISREG(st.st_mode) && identityOfStatus(st) == expected) return true;
        return refused = {Fault::NotWritable, "it is not the file the install made"}, false;
    }, why);
}

bool removeUnproven(const std::string& hostPath, IoFailure& why) {
    return removeWhere(hostPath, [](const struct stat& st, IoFailure& refused) {
        return S_ISREG(st.st_mode) || (refused = {Fault::NotRegular, "it is not a file the install made"}, false);
    }, why);
}

bool syncFolderOf(const std::string& hostPath, IoFailure& why) {
    if (detail::injectedCleanUpFailure()) return why = {Fault::WriteError, detail::kInjectedFailure}, false;
    Place place;
    if (!placeOf(hostPath, false, Fault::NotWritable, place, why, false)) return false;  // its folder alone
    // Some file systems (FUSE ones among them) cannot flush a folder: their names are as lasting
    // as they can make them.
    const auto flushed = [](int dir) { return fsync(dir) == 0 || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP; };
    // The folder's own handle where it is open for reading (the add-on's folder), else one for this.
    if (flushed(place.dir())) return true;
    if (errno != EBADF) return why = systemFailure(Fault::WriteError, errno), false;
    const int dir = openat(place.dir(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return why = systemFailure(Fault::WriteError, errno), false;
    const bool synced = flushed(dir);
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
        const FileIdentity made = identityOfFd(fd_);
        ::close(std::exchange(fd_, -1));
        removeIfOurs(hostPath, made);
        if (why.fault == Fault::Busy) why = {Fault::NotWritable, "it cannot be locked"};
        return false;
    }
    return true;
}

bool RecordFile::claim(const std::string& hostPath, IoFailure& why) {
    close();
    short type = F_WRLCK;
    Place place;
    if (!placeOf(hostPath, false, Fault::NotWritable, place, why, false)) return false;  // the open and fstat tell what is there
    fd_ = openat(place.dir(), place.name(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0 && errno == EACCES) {
        // Not ours to write: a read lock meets a writer's lock all the same.
        type = F_RDLCK;
        fd_ = openat(place.dir(), place.name(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
    Place place;
    if (!placeOf(kLockFile, false, Fault::NotWritable, place, why, false)) return false;  // the open tells what is there
    detail::forgetLooks();  // the lock's file may be made
    fd_ = openat(place.dir(), place.name(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        // No file can be made here, so no install can write here either: the folder serves.
        onFile = false;
        fd_ = openat(place.dir(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd_ < 0) {
        why = systemFailure(Fault::NotWritable, errno);
        return false;
    }
    return detail::waitForLock(wait, [&](IoFailure& failed) {
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = static_cast<off_t>(1) << 62;
        range.l_len = 1;
        const int got = onFile ? fcntl(fd_, F_OFD_SETLK, &range) : flock(fd_, LOCK_EX | LOCK_NB);
        if (got == 0) return detail::LockTry::Taken;
        if (errno == EWOULDBLOCK || errno == EAGAIN || errno == EACCES || errno == EINTR) return detail::LockTry::Held;
        failed = systemFailure(Fault::NotReadable, errno);
        return detail::LockTry::Failed;
    }, why);
}

}  // namespace changer

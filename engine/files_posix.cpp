#include "files.h"
#include "files_common.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace changer {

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

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A linked settings file stays a link: the file it points to is the one replaced.
std::string followLink(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

const IoFailure kNotRegular{Fault::NotRegular, ""};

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
    if (stat(hostPath.c_str(), &st) != 0) {
        if (errno == ENOENT) {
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

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool checkReplaceable(const std::string& hostTarget, IoFailure& why) {
    const std::string target = followLink(hostTarget);
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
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

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (exists_) unlink(temp_.c_str());
    exists_ = false;
}

bool ReplacementFile::open(const std::string& hostTarget, IoFailure& why, const std::string& elsewhere,
                           const std::string& copyOf) {
    discard();
    if (!checkReplaceable(hostTarget, why)) return false;
    target_ = followLink(hostTarget);
    struct stat st;
    const bool targetExists = (!copyOf.empty() && stat(copyOf.c_str(), &st) == 0) || stat(target_.c_str(), &st) == 0;

    static std::atomic<unsigned> serial{0};
    const std::string folder = elsewhere.empty() ? folderOf(target_) : elsewhere;
    temp_ = folder + "/" + detail::temporaryName(".", nameOf(target_), static_cast<unsigned long>(getpid()), serial++);

    if (detail::injectedFailure()) {
        why = {Fault::WriteError, detail::kInjectedFailure};
        return false;
    }
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        why = systemFailure(writeFault(errno), errno);
        return false;
    }
    exists_ = true;
    written_ = started_ = 0;
    if (targetExists && elsewhere.empty()) {
        // The replacement keeps the old file's (or the original's) permissions and, where
        // allowed, its owner.
        if (fchown(fd_, st.st_uid, st.st_gid) != 0) { /* not ours to change: keep ours */ }
        if (fchmod(fd_, st.st_mode & 07777) != 0) {
            why = systemFailure(writeFault(errno), errno);
            discard();
            return false;
        }
    }
    failure_ = {};
    return true;
}

bool ReplacementFile::write(const char* data, std::size_t size) {
    if (fd_ < 0) return false;
    while (size > 0) {
        if (detail::injectedFailure()) {
            failure_ = {Fault::WriteError, detail::kInjectedFailure};
            return false;
        }
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            failure_ = systemFailure(writeFault(errno), errno);
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        written_ += static_cast<unsigned long long>(n);
    }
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
    // Any failure leaves the target as it was and the temporary file gone.
    const auto fail = [&](IoFailure failure) {
        why = std::move(failure);
        discard();
        return false;
    };
    const IoFailure injected{Fault::WriteError, detail::kInjectedFailure};
    if (fd_ < 0) return fail(failure_);
    // Without the flush to disk, a crash after the move may leave an empty file.
    if (detail::injectedFailure()) return fail(injected);
    if (fsync(fd_) != 0) return fail(systemFailure(Fault::WriteError, errno));
    if (detail::injectedFailure()) return fail(injected);
    if (close(std::exchange(fd_, -1)) != 0) return fail(systemFailure(Fault::WriteError, errno));
    return true;
}

bool ReplacementFile::commit(IoFailure& why) {
    const auto fail = [&](IoFailure failure) {
        why = std::move(failure);
        discard();
        return false;
    };
    if (!exists_ || fd_ >= 0) return fail({Fault::WriteError, "not finished"});
    // The target may have changed since the install checked it.
    if (!checkReplaceable(target_, why)) return fail(why);
    if (detail::injectedFailure()) return fail({Fault::WriteError, detail::kInjectedFailure});
    if (rename(temp_.c_str(), target_.c_str()) != 0) return fail(systemFailure(writeFault(errno), errno));
    exists_ = false;
    // The move itself becomes durable with the folder; it has happened either way.
    const int dir = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

bool isLink(const std::string& hostPath) {
    struct stat st;
    return lstat(hostPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool replacesThroughLink(const std::string& hostTarget) { return isLink(hostTarget); }

std::vector<std::string> leftoverReplacements(const std::string& hostTarget, std::chrono::seconds age) {
    std::vector<std::string> found;
    const std::string target = followLink(hostTarget), folder = folderOf(target), name = nameOf(target);
    DIR* dir = opendir(folder.c_str());
    if (!dir) return found;
    const auto cutoff = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) - age.count();
    while (const dirent* entry = readdir(dir)) {
        if (!detail::isTemporaryName(".", name, entry->d_name)) continue;
        const std::string path = (folder == "." ? "" : folder + "/") + entry->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime <= cutoff) found.push_back(path);
    }
    closedir(dir);
    return found;
}

bool removeFile(const std::string& hostPath, IoFailure& why) {
    if (unlink(hostPath.c_str()) == 0) return true;
    why = systemFailure(writeFault(errno), errno);
    return false;
}

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/changer-dry-run-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder() {
    if (path_.empty()) return;
    if (DIR* dir = opendir(path_.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") unlink((path_ + "/" + name).c_str());
        }
        closedir(dir);
    }
    rmdir(path_.c_str());
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) close(fd_);  // closing lets go of the lock
}

bool FolderLock::acquire(std::chrono::milliseconds wait, IoFailure& why) {
    // A lock on the folder itself: no file to make, none to leave behind, and the system lets
    // go of it when the holder ends, however it ends.
    fd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        why = systemFailure(Fault::NotReadable, errno);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) {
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

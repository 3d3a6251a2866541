#include "files.h"
#include "files_common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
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

// A linked settings file stays a link: the file it points to is the one replaced.
std::string followLink(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

}  // namespace

FileSource::~FileSource() {
    if (fd_ >= 0) close(fd_);
}

std::unique_ptr<FileSource> FileSource::open(const std::string& hostPath, IoFailure& why) {
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        why = systemFailure(error == ENOENT || error == ENOTDIR ? Fault::NotFound : Fault::NotReadable, error);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        why = {Fault::NotReadable, "is a folder"};
        return nullptr;
    }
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

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (open_) unlink(temp_.c_str());
    open_ = false;
}

bool checkReplaceable(const std::string& hostTarget, IoFailure& why) {
    const std::string target = followLink(hostTarget);
    struct stat st;
    if (stat(target.c_str(), &st) != 0) {
        if (stat(folderOf(target).c_str(), &st) == 0) return true;
        why = systemFailure(Fault::NotFound, errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        why = {Fault::NotWritable, "is a folder"};
        return false;
    }
    // No write bit means read-only, even for root, whom the move itself would not stop.
    if ((st.st_mode & 0222) == 0) {
        why = {Fault::ReadOnly, "the file has no write permission"};
        return false;
    }
    return true;
}

bool ReplacementFile::open(const std::string& hostTarget, IoFailure& why) {
    discard();
    if (!checkReplaceable(hostTarget, why)) return false;
    target_ = followLink(hostTarget);
    struct stat st;
    const bool exists = stat(target_.c_str(), &st) == 0;

    static std::atomic<unsigned> serial{0};
    const std::string folder = folderOf(target_);
    const std::string name = target_.substr(target_.rfind('/') == std::string::npos ? 0 : target_.rfind('/') + 1);
    temp_ = folder + "/." + name + ".changer-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".tmp";

    if (detail::injectedFailure()) {
        why = {Fault::WriteError, detail::kInjectedFailure};
        return false;
    }
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        why = systemFailure(writeFault(errno), errno);
        return false;
    }
    open_ = true;
    written_ = started_ = 0;
    if (exists) {
        // The replacement keeps the old file's permissions and, where allowed, its owner.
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
    // Let the disk write while the pass goes on, so the flush at commit waits only for the tail.
    constexpr unsigned long long kEarlyWrite = 8u << 20;
    if (written_ - started_ >= kEarlyWrite) {
        sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_), SYNC_FILE_RANGE_WRITE);
        started_ = written_;
    }
#endif
    return true;
}

bool ReplacementFile::commit(IoFailure& why) {
    // Any failure before the move leaves the target as it was and the temporary file gone.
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
    if (detail::injectedFailure()) return fail(injected);
    if (rename(temp_.c_str(), target_.c_str()) != 0) return fail(systemFailure(writeFault(errno), errno));
    open_ = false;
    // The move itself becomes durable with the folder; it has happened either way.
    const int dir = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

}  // namespace changer

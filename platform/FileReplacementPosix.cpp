#include "platform/FileReplacement.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/TemporaryNames.h"

namespace corvatine::platform {

namespace detail {

bool OwnedByThisUser(const std::filesystem::path& file) {
    struct stat status {};
    return ::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_uid == ::geteuid();
}

} // namespace detail

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Makes the rename itself durable. Failing here cannot undo the rename, so it is not
// reported: the new content is in place either way.
void SyncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

WriteAccess ProbeWriteAccess(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return errno == ENOENT ? WriteAccess::Missing : WriteAccess::Refused;
    if (!S_ISREG(status.st_mode))
        return WriteAccess::Refused;
    // No write bit for anyone is the read-only attribute of Windows, which binds even
    // administrators; access() alone would let root through.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(file.c_str(), W_OK) != 0)
        return WriteAccess::Refused;
    return WriteAccess::Writable;
}

bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
    struct stat old {};
    const bool replacing = ::stat(file.c_str(), &old) == 0;

    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < detail::kTemporaryNameAttempts && fd < 0; ++attempt) {
        temporary = detail::TemporaryNameFor(file, static_cast<unsigned long>(::getpid()));
        // 0666 lets the umask decide a new file's permissions, as for any other file.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    // The owner and group go first, as a change of owner may clear mode bits. Only root may
    // give a file away, so for anyone else a differing owner stays theirs, as any editor
    // that saves by renaming leaves it.
    if (replacing && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Not root: the file becomes the writer's own, which is no reason to fail.
    }
    bool ok = (!replacing || ::fchmod(fd, old.st_mode & 0777) == 0) && WriteAll(fd, bytes) &&
              ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncDirectory(detail::DirectoryOf(file));
    return true;
}

} // namespace corvatine::platform

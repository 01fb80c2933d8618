#include "sensors/KernelFiles.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvatine {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

/// Opens a file for reading without letting a FIFO or device stall the caller; -1 unless it
/// is a regular file.
int OpenRegularFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// Reads from the start of an open file; a read at offset 0 makes sysfs and procfs produce
/// the attribute afresh. One read: an attribute comes whole, and of the larger /proc files
/// only the first lines are wanted.
std::optional<std::string> ReadFromStart(int fd, std::size_t limit) {
    std::string text(limit, '\0');
    ssize_t got = 0;
    do {
        got = ::pread(fd, text.data(), limit, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(got));
    return text;
}

} // namespace

std::optional<std::string> ReadKernelFile(const std::filesystem::path& file, std::size_t limit) {
    const FileDescriptor fd(OpenRegularFile(file));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    return ReadFromStart(fd.get(), limit);
}

} // namespace corvatine

#include "output/FrameFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace corvatine {

namespace {

[[noreturn]] void ThrowErrno() { throw std::system_error(errno, std::generic_category()); }

FileFacts FactsOf(const struct stat& status) {
    using std::filesystem::file_type;
    const mode_t mode = status.st_mode;
    const file_type type = S_ISREG(mode)    ? file_type::regular
                           : S_ISDIR(mode)  ? file_type::directory
                           : S_ISLNK(mode)  ? file_type::symlink
                           : S_ISFIFO(mode) ? file_type::fifo
                           : S_ISSOCK(mode) ? file_type::socket
                           : S_ISCHR(mode)  ? file_type::character
                           : S_ISBLK(mode)  ? file_type::block
                                            : file_type::unknown;
    return {type, static_cast<std::uintmax_t>(status.st_size),
            static_cast<std::uintmax_t>(status.st_nlink), status.st_uid == ::geteuid()};
}

} // namespace

std::optional<FileFacts> FactsOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        ThrowErrno();
    }
    return FactsOf(status);
}

SpareFile::SpareFile(const std::filesystem::path& path, bool make) {
    constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    handle_ =
        make ? ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666) : ::open(path.c_str(), kFlags);
    if (handle_ < 0) {
        ThrowErrno();
    }
}

SpareFile::~SpareFile() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

FileFacts SpareFile::Facts() const {
    struct stat status {};
    if (::fstat(static_cast<int>(handle_), &status) != 0) {
        ThrowErrno();
    }
    return FactsOf(status);
}

void SpareFile::Write(const ScreenFrame& frame) {
    std::size_t done = 0;
    while (done < frame.size()) {
        const ssize_t written = ::pwrite(static_cast<int>(handle_), frame.data() + done,
                                         frame.size() - done, static_cast<off_t>(done));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = ENOSPC;
            }
            ThrowErrno();
        }
        done += static_cast<std::size_t>(written);
    }
}

void SpareFile::Close() {
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    if (::close(fd) != 0) {
        ThrowErrno();
    }
}

} // namespace corvatine

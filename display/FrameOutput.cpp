#include "display/FrameOutput.h"

#ifdef __linux__
#include "display/Framebuffer.h"
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace corvatine {

namespace {

constexpr off_t kFrameBytes = static_cast<off_t>(sizeof(ScreenFrame));

[[noreturn]] void FailToWrite(const std::filesystem::path& path, const std::string& reason) {
    throw std::runtime_error("Unable to write the screen to " + path.string() + ": " + reason);
}

/// Why what `status` describes may not be written as a frame file, or nothing when it may:
/// a regular file of a frame's size.
std::string RefusalOf(const struct stat& status) {
    const char* kind = S_ISDIR(status.st_mode)                                ? "a directory"
                       : S_ISLNK(status.st_mode)                              ? "a symbolic link"
                       : S_ISFIFO(status.st_mode)                             ? "a named pipe"
                       : S_ISSOCK(status.st_mode)                             ? "a socket"
                       : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "a device"
                                                                              : nullptr;
    if (kind != nullptr) {
        return std::string("it is ") + kind + ", not a frame file, and is left as it is";
    }
    if (status.st_size != kFrameBytes) {
        return "it holds " + std::to_string(status.st_size) + " bytes, not a frame of " +
               std::to_string(kFrameBytes) + ", and is left as it is";
    }
    return {};
}

bool IsOwnFile(const struct stat& status) { return status.st_uid == ::geteuid(); }

/// The spare, open for writing, or a throw naming it. It is made with O_EXCL when it is not
/// there; one that is there must be a frame file of one name that is the user's, and is
/// opened without following a link. It is looked at before it is opened, so that no device
/// or pipe planted there is ever opened.
int OpenSpare(const std::filesystem::path& spare) {
    constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    struct stat status {};
    bool made = false;
    int fd = -1;
    if (::lstat(spare.c_str(), &status) == 0) {
        if (const std::string refusal = RefusalOf(status); !refusal.empty()) {
            FailToWrite(spare, refusal);
        }
        fd = ::open(spare.c_str(), kFlags);
    } else if (errno == ENOENT) {
        fd = ::open(spare.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
        made = true;
    } else {
        FailToWrite(spare, std::strerror(errno));
    }
    if (fd < 0) {
        FailToWrite(spare, errno == ELOOP ? "it is a symbolic link, not a frame file, and is "
                                            "left as it is"
                                          : std::strerror(errno));
    }
    std::string refusal;
    if (::fstat(fd, &status) != 0) {
        refusal = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode) || (!made && status.st_size != kFrameBytes)) {
        refusal = RefusalOf(status);
    } else if (status.st_nlink != 1) {
        refusal = "it has another name as well (a hard link), so it is left as it is";
    } else if (!IsOwnFile(status)) {
        refusal = "it belongs to another user, so it is left as it is";
    }
    if (!refusal.empty()) {
        ::close(fd);
        FailToWrite(spare, refusal);
    }
    return fd;
}

/// Writes the whole frame from the start of the file; false with errno set when it fails.
bool WriteFrame(int fd, const ScreenFrame& frame) {
    std::size_t done = 0;
    while (done < frame.size()) {
        const ssize_t written = ::pwrite(fd, frame.data() + done, frame.size() - done,
                                         static_cast<off_t>(done));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

/// Follows a chain of symbolic links at `path` to where it ends, and the links of the
/// directories on the way.
std::filesystem::path ResolvedOnce(std::filesystem::path path) {
    std::error_code failed;
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(path, failed); ++hops) {
        const std::filesystem::path target = std::filesystem::read_symlink(path, failed);
        if (failed) {
            break;
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, failed);
    return failed ? path.lexically_normal() : resolved;
}

#ifdef __linux__
/// Whether a path that does not exist yet lies where the kernel makes device files: in
/// /dev itself, or on a devtmpfs (found by its device number in /proc/self/mountinfo).
bool IsDeviceDirectory(const std::filesystem::path& missing) {
    std::filesystem::path directory = missing.parent_path();
    std::error_code failed;
    while (!std::filesystem::exists(directory, failed) && directory.has_relative_path()) {
        directory = directory.parent_path();
    }
    if (directory == "/dev") {
        return true;
    }
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0) {
        return false;
    }
    const std::string device =
        std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev));
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        // "ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS... - FSTYPE SOURCE OPTIONS"
        std::istringstream fields(line);
        std::string id;
        std::string parent;
        std::string number;
        fields >> id >> parent >> number;
        const std::size_t separator = line.find(" - ");
        if (number == device && separator != std::string::npos &&
            line.compare(separator + 3, 9, "devtmpfs ") == 0) {
            return true;
        }
    }
    return false;
}
#endif

} // namespace

FrameFileOutput::FrameFileOutput(std::filesystem::path path)
    : path_(std::move(path)),
      sparePath_(path_.parent_path() / ("." + path_.filename().string() + ".spare")),
      heldPath_(path_.parent_path() / ("." + path_.filename().string() + ".held")) {}

void FrameFileOutput::send(const ScreenFrame& frame) {
    struct stat status {};
    const std::filesystem::path directory = path_.has_parent_path() ? path_.parent_path() : ".";
    if (::stat(directory.c_str(), &status) != 0) {
        FailToWrite(path_, std::strerror(errno));
    }
    // The file being replaced: a frame file, or none. It is kept as the next spare only when
    // it could be written as one.
    bool holdable = false;
    if (::lstat(path_.c_str(), &status) == 0) {
        if (const std::string refusal = RefusalOf(status); !refusal.empty()) {
            FailToWrite(path_, refusal);
        }
        holdable = status.st_nlink == 1 && IsOwnFile(status);
    } else if (errno != ENOENT) {
        FailToWrite(path_, std::strerror(errno));
    }

    const int spare = OpenSpare(sparePath_);
    const bool written = WriteFrame(spare, frame);
    const int writeError = errno;
    const bool closed = ::close(spare) == 0;
    const int closeError = errno;
    if (!written || !closed) {
        std::error_code ignored;
        std::filesystem::remove(sparePath_, ignored);
        FailToWrite(sparePath_, std::strerror(!written ? writeError : closeError));
    }

    // A second name left by a run that stopped half-way is removed when it is a frame file of
    // the user's; anything else there only keeps the replaced file from being held.
    std::error_code failed;
    if (::lstat(heldPath_.c_str(), &status) == 0 && RefusalOf(status).empty() &&
        IsOwnFile(status)) {
        std::filesystem::remove(heldPath_, failed);
    }
    // Fails when there is no frame file yet, or the file system has no hard links: then the
    // next frame makes a new spare.
    bool held = false;
    if (holdable) {
        std::filesystem::create_hard_link(path_, heldPath_, failed);
        held = !failed;
    }
    std::filesystem::rename(sparePath_, path_, failed);
    if (failed) {
        if (held) {
            std::error_code ignored;
            std::filesystem::remove(heldPath_, ignored);
        }
        FailToWrite(path_, failed.message());
    }
    if (held) {
        std::filesystem::rename(heldPath_, sparePath_, failed);
    }
}

std::unique_ptr<FrameOutput> OpenFrameOutput(const std::string& device) {
    if (device.empty()) {
        return nullptr;
    }
    // Fixed now: the picture dialog may change the current directory later.
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(device, failed);
    const std::filesystem::path path = ResolvedOnce(failed ? std::filesystem::path(device) : absolute);
#ifdef __linux__
    struct stat status {};
    const bool exists = ::stat(path.c_str(), &status) == 0;
    if ((exists && S_ISCHR(status.st_mode)) || (!exists && errno == ENOENT && IsDeviceDirectory(path))) {
        return std::make_unique<FramebufferOutput>(path.string());
    }
#endif
    return std::make_unique<FrameFileOutput>(path);
}

} // namespace corvatine

#include "output/FrameOutput.h"

#include "output/FrameFiles.h"

#ifdef __linux__
#include "output/Framebuffer.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#endif

#include <stdexcept>
#include <system_error>

namespace corvatine {

namespace {

constexpr std::uintmax_t kFrameBytes = sizeof(ScreenFrame);

[[noreturn]] void FailToWrite(const std::filesystem::path& path, const std::string& reason) {
    throw std::runtime_error("Unable to write the screen to " + path.string() + ": " + reason);
}

/// Why a file may not be written as a frame file, or nothing when it may: a regular file of a
/// frame's size.
std::string RefusalOf(const FileFacts& facts) {
    using std::filesystem::file_type;
    const char* kind = facts.type == file_type::regular     ? nullptr
                       : facts.type == file_type::directory ? "a directory"
                       : facts.type == file_type::symlink   ? "a symbolic link"
                       : facts.type == file_type::fifo      ? "a named pipe"
                       : facts.type == file_type::socket    ? "a socket"
                       : facts.type == file_type::character || facts.type == file_type::block
                           ? "a device"
                           : "not a regular file";
    if (kind != nullptr) {
        return std::string("it is ") + kind + ", not a frame file, and is left as it is";
    }
    if (facts.size != kFrameBytes) {
        return "it holds " + std::to_string(facts.size) + " bytes, not a frame of " +
               std::to_string(kFrameBytes) + ", and is left as it is";
    }
    return {};
}

/// What is at `path`, or none; a failure to look is a failure to write `path`.
std::optional<FileFacts> LookAt(const std::filesystem::path& path) {
    try {
        return FactsOf(path);
    } catch (const std::system_error& error) {
        FailToWrite(path, error.code().message());
    }
}

/// Writes the frame into the spare. One that is not there is made with O_EXCL; one that is
/// there must be a frame file of one name that is the user's. It is looked at before it is
/// opened, so that no device or pipe planted there is ever opened, and again once open, as
/// another file may have taken its place in between.
void WriteSpare(const std::filesystem::path& spare, const ScreenFrame& frame) {
    const std::optional<FileFacts> there = LookAt(spare);
    if (there) {
        if (const std::string refusal = RefusalOf(*there); !refusal.empty()) {
            FailToWrite(spare, refusal);
        }
    }
    bool made = false;
    try {
        SpareFile file(spare, !there);
        made = !there;
        const FileFacts opened = file.Facts();
        std::string refusal = opened.type != std::filesystem::file_type::regular || there
                                  ? RefusalOf(opened)
                                  : std::string();
        if (refusal.empty() && opened.links != 1) {
            refusal = "it has another name as well (a hard link), so it is left as it is";
        } else if (refusal.empty() && !opened.usersOwn) {
            refusal = "it belongs to another user, so it is left as it is";
        }
        if (!refusal.empty()) {
            FailToWrite(spare, refusal);
        }
        file.Write(frame);
        file.Close();
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::too_many_symbolic_link_levels) {
            FailToWrite(spare, "it is a symbolic link, not a frame file, and is left as it is");
        }
        if (made) {
            std::error_code ignored;
            std::filesystem::remove(spare, ignored);
        }
        FailToWrite(spare, error.code().message());
    }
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
    const std::filesystem::path directory = path_.has_parent_path() ? path_.parent_path() : ".";
    std::error_code failed;
    if (!std::filesystem::is_directory(directory, failed)) {
        FailToWrite(path_,
                    failed ? failed.message()
                           : std::make_error_code(std::errc::no_such_file_or_directory).message());
    }
    // The file being replaced: a frame file, or none. It is kept as the next spare only when
    // it could be written as one.
    bool holdable = false;
    if (const std::optional<FileFacts> replaced = LookAt(path_)) {
        if (const std::string refusal = RefusalOf(*replaced); !refusal.empty()) {
            FailToWrite(path_, refusal);
        }
        holdable = replaced->links == 1 && replaced->usersOwn;
    }

    WriteSpare(sparePath_, frame);

    // A second name left by a run that stopped half-way is removed when it is a frame file of
    // the user's; anything else there only keeps the replaced file from being held.
    if (const std::optional<FileFacts> left = LookAt(heldPath_);
        left && RefusalOf(*left).empty() && left->usersOwn) {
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
    const std::filesystem::path path =
        ResolvedOnce(failed ? std::filesystem::path(device) : absolute);
#ifdef __linux__
    struct stat status {};
    const bool exists = ::stat(path.c_str(), &status) == 0;
    if ((exists && S_ISCHR(status.st_mode)) ||
        (!exists && errno == ENOENT && IsDeviceDirectory(path))) {
        return std::make_unique<FramebufferOutput>(path.string());
    }
#endif
    return std::make_unique<FrameFileOutput>(path);
}

} // namespace corvatine

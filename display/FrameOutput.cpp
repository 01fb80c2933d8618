#include "display/FrameOutput.h"

#ifdef __linux__
#include "display/Framebuffer.h"
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace corvatine {

namespace {

[[noreturn]] void FailToWrite(const std::filesystem::path& path, const std::string& reason) {
    throw std::runtime_error("Unable to write the screen to " + path.string() + ": " + reason);
}

} // namespace

FrameFileOutput::FrameFileOutput(std::filesystem::path path)
    : path_(std::move(path)), partPath_(path_.string() + ".new") {}

void FrameFileOutput::send(const ScreenFrame& frame) {
    std::FILE* part = std::fopen(partPath_.string().c_str(), "wb");
    if (part == nullptr) {
        FailToWrite(path_, std::strerror(errno));
    }
    const bool written = std::fwrite(frame.data(), 1, frame.size(), part) == frame.size();
    const int writeError = errno;
    const bool closed = std::fclose(part) == 0;
    const int closeError = errno;
    std::error_code renamed;
    if (written && closed) {
        std::filesystem::rename(partPath_, path_, renamed);
    }
    if (!written || !closed || renamed) {
        std::error_code ignored;
        std::filesystem::remove(partPath_, ignored);
        FailToWrite(path_, !written  ? std::strerror(writeError)
                           : !closed ? std::strerror(closeError)
                                     : renamed.message());
    }
}

std::unique_ptr<FrameOutput> OpenFrameOutput(const std::string& device) {
    if (device.empty()) {
        return nullptr;
    }
#ifdef __linux__
    std::error_code ignored;
    if (device.starts_with("/dev/") || std::filesystem::is_character_file(device, ignored)) {
        return std::make_unique<FramebufferOutput>(device);
    }
#endif
    // Fixed now: the picture dialog may change the current directory later.
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(device, failed);
    return std::make_unique<FrameFileOutput>(failed ? std::filesystem::path(device) : absolute);
}

} // namespace corvatine

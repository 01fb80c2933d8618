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
    : path_(std::move(path)),
      sparePath_(path_.parent_path() / ("." + path_.filename().string() + ".spare")),
      heldPath_(path_.parent_path() / ("." + path_.filename().string() + ".held")) {}

void FrameFileOutput::send(const ScreenFrame& frame) {
    // "r+b" writes over the spare's bytes in place, where it exists; "wb" makes it.
    std::FILE* spare = std::fopen(sparePath_.string().c_str(), "r+b");
    if (spare == nullptr) {
        spare = std::fopen(sparePath_.string().c_str(), "wb");
    }
    if (spare == nullptr) {
        FailToWrite(path_, std::strerror(errno));
    }
    const bool written = std::fwrite(frame.data(), 1, frame.size(), spare) == frame.size();
    const int writeError = errno;
    const bool closed = std::fclose(spare) == 0;
    const int closeError = errno;
    std::error_code sized;
    if (written && closed && std::filesystem::file_size(sparePath_, sized) != frame.size()) {
        std::filesystem::resize_file(sparePath_, frame.size(), sized); // a longer stray file
    }
    if (!written || !closed || sized) {
        std::error_code ignored;
        std::filesystem::remove(sparePath_, ignored);
        FailToWrite(path_, !written  ? std::strerror(writeError)
                           : !closed ? std::strerror(closeError)
                                     : sized.message());
    }

    std::error_code failed;
    std::filesystem::remove(heldPath_, failed);
    // Fails when there is no frame file yet, or the file system has no hard links: then the
    // next frame makes a new spare.
    std::filesystem::create_hard_link(path_, heldPath_, failed);
    const bool held = !failed;
    std::filesystem::rename(sparePath_, path_, failed);
    if (failed) {
        std::error_code ignored;
        std::filesystem::remove(heldPath_, ignored);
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

#pragma once

#include "shared/Frame.h"

#include <filesystem>
#include <memory>
#include <string>

namespace corvatine {

/// Where frames of the screen go: a small display, or a file another program reads.
class FrameOutput {
public:
    virtual ~FrameOutput() = default;
    /// Puts out one whole frame. Throws std::runtime_error, with a message for the error box,
    /// when the device is missing or refuses it; the next call tries again from the start.
    virtual void send(const ScreenFrame& frame) = 0;
};

/// The frame file: the frame's 46464 bytes, replaced whole at every frame, so a reader that
/// opens it reads one whole frame.
///
/// Each frame is written into a spare file beside it (".<name>.spare"), which is then
/// renamed over it; the file it replaces keeps a name and becomes the next spare. A new file
/// every second instead costs about four times as much on ext4, which flushes a new file's
/// data when it is renamed over another. The bytes a reader opened are therefore written
/// again one frame later: a reader has at least a second to read them.
class FrameFileOutput : public FrameOutput {
public:
    explicit FrameFileOutput(std::filesystem::path path);
    void send(const ScreenFrame& frame) override;

private:
    std::filesystem::path path_;
    std::filesystem::path sparePath_;
    /// The replaced file's second name while the spare takes its place.
    std::filesystem::path heldPath_;
};

/// The output the settings name as `device`: none for an empty name; a framebuffer for a
/// character device or any path under /dev/ (a display not plugged in yet must not become a
/// file there); a frame file otherwise.
std::unique_ptr<FrameOutput> OpenFrameOutput(const std::string& device);

} // namespace corvatine

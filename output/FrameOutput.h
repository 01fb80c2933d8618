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
    /// Puts out one whole frame. Throws std::runtime_error, with a message for the error box
    /// that names the file that failed, when the device is missing or refuses it; the next
    /// call tries again from the start.
    virtual void send(const ScreenFrame& frame) = 0;
    /// Whether a frame sent now reaches a device: not while a panel looked for is missing,
    /// so that a hidden window need not draw for nobody.
    virtual bool takesFrames() const { return true; }
};

/// The frame file: the frame's 46464 bytes, replaced whole at every frame, so a reader that
/// opens it reads one whole frame.
///
/// Each frame is written into a spare file beside it (".<name>.spare"), which is then
/// renamed over it; the file it replaces keeps a name and becomes the next spare. A new file
/// every second instead costs about four times as much on ext4, which flushes a new file's
/// data when it is renamed over another. The bytes a reader opened are therefore written
/// again one frame later: a reader has at least a second to read them.
///
/// Nothing but a frame file is ever replaced or written: a file of 46464 bytes, the only
/// kind this program makes. Anything else at the frame file's place (the user's own file, a
/// link, a directory, a pipe) is refused and left as it is. The spare is written only when
/// it is a file of one name that belongs to the user, and never through a link: a link or a
/// second name planted there is refused, and a spare that is not there is made anew.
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

/// The output the settings name as `device`: none for an empty name; otherwise decided by
/// what the path is at start, not by its folder. A relative path is taken from the current
/// directory, and a symbolic link is followed once, then: its target is the output for the
/// whole run. A character device is a framebuffer (which it must prove by answering the
/// framebuffer's questions); a path that does not exist yet is a framebuffer still to come
/// when its directory is the system's device directory (/dev, or any on the kernel's
/// devtmpfs), where no file may be made; everything else is a frame file, which refuses
/// what it may not write.
std::unique_ptr<FrameOutput> OpenFrameOutput(const std::string& device);

} // namespace corvatine

#pragma once

#include "output/FrameOutput.h"
#include "platform/FileDescriptor.h"

#include <linux/fb.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The screen on a Linux framebuffer device (/dev/fbN), whatever drives it: an SPI panel,
// a USB display, a graphics card's console.
namespace corvatine {

/// Where one colour lies in a pixel's value.
struct ColourField {
    unsigned offset = 0;
    unsigned length = 0;
};

/// The visible picture of a framebuffer as its memory holds it.
struct PanelLayout {
    unsigned width = 0;
    unsigned height = 0;
    /// Where the visible picture starts inside the (possibly larger) virtual one.
    unsigned xOffset = 0;
    unsigned yOffset = 0;
    unsigned bytesPerPixel = 0;
    /// Bytes from the start of one line of memory to the next.
    unsigned lineLength = 0;
    ColourField red;
    ColourField green;
    ColourField blue;
};

/// The layout the kernel reports for a device. Throws std::runtime_error for a layout the
/// screen cannot be drawn in: anything but packed true-colour pixels of 16, 24 or 32 bits.
PanelLayout PanelLayoutOf(const fb_var_screeninfo& variable, const fb_fix_screeninfo& fixed);

/// The frame as a panel shows it: scaled to fit with its aspect kept (down by averaging the
/// area each panel pixel covers, up by the largest whole factor that fits, each frame pixel
/// then a square of panel pixels), centred, the border black.
class PanelPicture {
public:
    explicit PanelPicture(const PanelLayout& layout);

    /// The bytes of every visible line, in the device's pixel format and native byte order,
    /// to be written at memoryOffset().
    const std::vector<std::uint8_t>& render(const ScreenFrame& frame);
    std::size_t memoryOffset() const { return memoryOffset_; }

private:
    /// Frame pixels weighted into the shown pixels along one axis: shown pixel d takes
    /// taps[begin[d]] up to taps[begin[d + 1]].
    struct AxisTaps {
        struct Tap {
            unsigned source = 0;
            unsigned weight = 0;
        };
        std::vector<unsigned> begin;
        std::vector<Tap> taps;
    };
    static AxisTaps TapsFor(unsigned sourceSize, unsigned shownSize);
    template <unsigned PixelBytes> void renderEnlarged(const ScreenFrame& frame);
    void renderAveraged();
    std::uint8_t* shownLine(unsigned row);
    void store(std::uint8_t* out, unsigned red, unsigned green, unsigned blue) const;

    PanelLayout layout_;
    /// The whole factor the frame is enlarged by; 0 when it is made smaller.
    unsigned factor_ = 0;
    unsigned left_ = 0;
    unsigned top_ = 0;
    AxisTaps columns_;
    AxisTaps rows_;
    /// The frame being drawn, widened, for averaging.
    std::vector<std::uint32_t> wide_;
    std::array<std::uint32_t, 32> placedRed_{};
    std::array<std::uint32_t, 64> placedGreen_{};
    std::array<std::uint32_t, 32> placedBlue_{};
    /// The frame's rows averaged across, red, green and blue per shown column.
    std::vector<unsigned> rowSums_;
    std::size_t memoryOffset_ = 0;
    std::vector<std::uint8_t> bytes_;
};

/// Which file a device path names: it is another one once the device has gone and come back.
struct DeviceIdentity {
    std::uint64_t fileSystem = 0;
    std::uint64_t inode = 0;
    std::uint64_t device = 0;
    bool operator==(const DeviceIdentity&) const = default;
};

/// The identity of what is at `path` now, or none when nothing is.
std::optional<DeviceIdentity> IdentifyDevice(const std::string& path);

/// A device that answered it is no framebuffer (a serial port, say), or a path that is no
/// character device at all: not to be opened again while it stays the same file.
class NotAFramebuffer : public std::runtime_error {
public:
    NotAFramebuffer(const std::string& reason, DeviceIdentity identity)
        : std::runtime_error(reason), identity_(identity) {}
    DeviceIdentity identity() const { return identity_; }

private:
    DeviceIdentity identity_;
};

/// An open framebuffer: its memory, written with pwrite, and what the kernel says of it.
struct FramebufferDevice {
    platform::FileDescriptor memory;
    fb_var_screeninfo variable{};
    fb_fix_screeninfo fixed{};
};

/// Opens the device at `path` and asks it for its two screen infos. Only a character device
/// is opened, and with O_NONBLOCK | O_NOCTTY: a pipe put there could never make the open
/// wait, nor a terminal become the program's. Throws NotAFramebuffer for anything that is not
/// a framebuffer, std::runtime_error for other failures.
FramebufferDevice OpenFramebufferDevice(const std::string& path);

/// Puts frames on a framebuffer, one pwrite of all the visible lines per frame. A device that
/// fails is closed and opened again, with its layout asked anew, at the next frame: a display
/// unplugged and plugged back in shows frames again by itself. A device that is no
/// framebuffer is not opened again until it has gone and come back (each open of a USB serial
/// port resets the board behind it); until then each frame fails with the same error.
class FramebufferOutput : public FrameOutput {
public:
    using Opener = std::function<FramebufferDevice(const std::string& path)>;
    using Identifier = std::function<std::optional<DeviceIdentity>(const std::string& path)>;
    explicit FramebufferOutput(std::string path, Opener open = OpenFramebufferDevice,
                               Identifier identify = IdentifyDevice);
    void send(const ScreenFrame& frame) override;

private:
    std::string path_;
    Opener open_;
    Identifier identify_;
    platform::FileDescriptor memory_;
    std::unique_ptr<PanelPicture> picture_;
    /// The file that answered it is no framebuffer, and its answer.
    std::optional<DeviceIdentity> refused_;
    std::string refusal_;
};

} // namespace corvatine

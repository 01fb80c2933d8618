#include "display/Framebuffer.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace corvatine {

namespace {

constexpr unsigned kFrameWidth = kScreenWidth;
constexpr unsigned kFrameHeight = kScreenHeight;
/// Every panel pixel's taps weigh this much in all: the frame's size in the units of the
/// shown size, along each axis.
constexpr unsigned kTotalWeight = kFrameWidth * kFrameHeight;

[[noreturn]] void Unsupported(const std::string& what) {
    throw std::runtime_error("unsupported framebuffer: " + what);
}

ColourField FieldOf(const fb_bitfield& field, const char* colour, unsigned bitsPerPixel) {
    if (field.msb_right != 0 || field.length == 0 || field.length > 8 ||
        field.offset + field.length > bitsPerPixel) {
        Unsupported(std::string(colour) + " at bit " + std::to_string(field.offset) + ", " +
                    std::to_string(field.length) + " bits");
    }
    return {field.offset, field.length};
}

/// The frame's pixels widened to 8 bits a colour, top row first.
struct WidePixel {
    unsigned red;
    unsigned green;
    unsigned blue;
};

WidePixel FramePixel(const ScreenFrame& frame, unsigned x, unsigned y) {
    const std::size_t at = (static_cast<std::size_t>(kFrameHeight - 1 - y) * kFrameWidth + x) * 2;
    const unsigned value = frame[at] | (frame[at + 1] << 8);
    const unsigned red = value >> 11;
    const unsigned green = (value >> 5) & 0x3F;
    const unsigned blue = value & 0x1F;
    // Low bits repeat the high ones, so full colour stays full: white is 255, not 248.
    return {(red << 3) | (red >> 2), (green << 2) | (green >> 4), (blue << 3) | (blue >> 2)};
}

unsigned Place(unsigned channel, const ColourField& field) {
    return (channel >> (8 - field.length)) << field.offset;
}

void Store(std::uint8_t* out, std::uint32_t value, unsigned bytesPerPixel) {
    if (bytesPerPixel == 2) {
        const auto narrow = static_cast<std::uint16_t>(value);
        std::memcpy(out, &narrow, 2);
    } else if (bytesPerPixel == 4) {
        std::memcpy(out, &value, 4);
    } else {
        for (unsigned i = 0; i < 3; ++i) {
            const unsigned shift = std::endian::native == std::endian::little ? 8 * i : 8 * (2 - i);
            out[i] = static_cast<std::uint8_t>(value >> shift);
        }
    }
}

} // namespace

PanelLayout PanelLayoutOf(const fb_var_screeninfo& variable, const fb_fix_screeninfo& fixed) {
    if (fixed.type != FB_TYPE_PACKED_PIXELS) {
        Unsupported("pixels not packed (type " + std::to_string(fixed.type) + ")");
    }
    if (fixed.visual != FB_VISUAL_TRUECOLOR) {
        Unsupported("not true colour (visual " + std::to_string(fixed.visual) + ")");
    }
    if (variable.grayscale != 0) {
        Unsupported("greyscale or a FOURCC format");
    }
    const unsigned bits = variable.bits_per_pixel;
    if (bits != 16 && bits != 24 && bits != 32) {
        Unsupported(std::to_string(bits) + " bits per pixel");
    }
    PanelLayout layout;
    layout.width = variable.xres;
    layout.height = variable.yres;
    layout.xOffset = variable.xoffset;
    layout.yOffset = variable.yoffset;
    layout.bytesPerPixel = bits / 8;
    layout.lineLength = fixed.line_length;
    layout.red = FieldOf(variable.red, "red", bits);
    layout.green = FieldOf(variable.green, "green", bits);
    layout.blue = FieldOf(variable.blue, "blue", bits);
    if (layout.width == 0 || layout.height == 0) {
        Unsupported("no visible pixels");
    }
    if ((std::uint64_t{layout.xOffset} + layout.width) * layout.bytesPerPixel > layout.lineLength) {
        Unsupported("lines of " + std::to_string(layout.lineLength) + " bytes are too short");
    }
    const std::uint64_t end = (std::uint64_t{layout.yOffset} + layout.height) * layout.lineLength;
    if (fixed.smem_len != 0 && end > fixed.smem_len) {
        Unsupported("the visible picture ends past its memory");
    }
    return layout;
}

PanelPicture::PanelPicture(const PanelLayout& layout) : layout_(layout) {
    unsigned shownWidth = 0;
    unsigned shownHeight = 0;
    if (layout.width >= kFrameWidth && layout.height >= kFrameHeight) {
        const unsigned factor = std::min(layout.width / kFrameWidth, layout.height / kFrameHeight);
        shownWidth = kFrameWidth * factor;
        shownHeight = kFrameHeight * factor;
    } else if (std::uint64_t{layout.width} * kFrameHeight <=
               std::uint64_t{layout.height} * kFrameWidth) {
        shownWidth = layout.width;
        shownHeight = (kFrameHeight * layout.width + kFrameWidth / 2) / kFrameWidth;
    } else {
        shownHeight = layout.height;
        shownWidth = (kFrameWidth * layout.height + kFrameHeight / 2) / kFrameHeight;
    }
    left_ = (layout.width - shownWidth) / 2;
    top_ = (layout.height - shownHeight) / 2;
    columns_ = TapsFor(kFrameWidth, shownWidth);
    rows_ = TapsFor(kFrameHeight, shownHeight);
    memoryOffset_ = static_cast<std::size_t>(layout.yOffset) * layout.lineLength;
    bytes_.assign(static_cast<std::size_t>(layout.height) * layout.lineLength, 0);
}

PanelPicture::Taps PanelPicture::TapsFor(unsigned sourceSize, unsigned shownSize) {
    // Measured in units of 1 / shownSize of a frame pixel, shown pixel d covers
    // [d * sourceSize, (d + 1) * sourceSize) and frame pixel s covers
    // [s * shownSize, (s + 1) * shownSize): the overlap is each frame pixel's weight.
    // Scaling up by a whole factor leaves one frame pixel per shown pixel, the nearest.
    Taps taps(shownSize);
    for (unsigned shown = 0; shown < shownSize; ++shown) {
        const unsigned begin = shown * sourceSize;
        const unsigned end = begin + sourceSize;
        for (unsigned source = begin / shownSize; source * shownSize < end; ++source) {
            const unsigned weight =
                std::min(end, (source + 1) * shownSize) - std::max(begin, source * shownSize);
            taps[shown].push_back({source, weight});
        }
    }
    return taps;
}

const std::vector<std::uint8_t>& PanelPicture::render(const ScreenFrame& frame) {
    std::vector<WidePixel> wide(static_cast<std::size_t>(kFrameWidth) * kFrameHeight);
    for (unsigned y = 0; y < kFrameHeight; ++y) {
        for (unsigned x = 0; x < kFrameWidth; ++x) {
            wide[y * kFrameWidth + x] = FramePixel(frame, x, y);
        }
    }
    const unsigned pixelBytes = layout_.bytesPerPixel;
    for (unsigned row = 0; row < rows_.size(); ++row) {
        std::uint8_t* line = bytes_.data() +
                             static_cast<std::size_t>(top_ + row) * layout_.lineLength +
                             static_cast<std::size_t>(layout_.xOffset + left_) * pixelBytes;
        for (unsigned column = 0; column < columns_.size(); ++column) {
            unsigned red = 0;
            unsigned green = 0;
            unsigned blue = 0;
            for (const Tap& down : rows_[row]) {
                for (const Tap& across : columns_[column]) {
                    const WidePixel& pixel = wide[down.source * kFrameWidth + across.source];
                    const unsigned weight = down.weight * across.weight;
                    red += pixel.red * weight;
                    green += pixel.green * weight;
                    blue += pixel.blue * weight;
                }
            }
            auto mean = [](unsigned sum) { return (sum + kTotalWeight / 2) / kTotalWeight; };
            const std::uint32_t value = Place(mean(red), layout_.red) |
                                        Place(mean(green), layout_.green) |
                                        Place(mean(blue), layout_.blue);
            Store(line + static_cast<std::size_t>(column) * pixelBytes, value, pixelBytes);
        }
    }
    return bytes_;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FramebufferDevice OpenFramebufferDevice(const std::string& path) {
    FramebufferDevice device;
    device.memory = FileDescriptor(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (device.memory.get() < 0) {
        throw std::runtime_error(std::strerror(errno));
    }
    if (::ioctl(device.memory.get(), FBIOGET_VSCREENINFO, &device.variable) != 0 ||
        ::ioctl(device.memory.get(), FBIOGET_FSCREENINFO, &device.fixed) != 0) {
        throw std::runtime_error(std::string("not a framebuffer (") + std::strerror(errno) + ")");
    }
    return device;
}

FramebufferOutput::FramebufferOutput(std::string path, Opener open)
    : path_(std::move(path)), open_(std::move(open)) {}

void FramebufferOutput::send(const ScreenFrame& frame) {
    try {
        if (!picture_) {
            FramebufferDevice device = open_(path_);
            picture_ = std::make_unique<PanelPicture>(PanelLayoutOf(device.variable, device.fixed));
            memory_ = std::move(device.memory);
        }
        const std::vector<std::uint8_t>& bytes = picture_->render(frame);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t written =
                ::pwrite(memory_.get(), bytes.data() + done, bytes.size() - done,
                         static_cast<off_t>(picture_->memoryOffset() + done));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                throw std::runtime_error(written < 0 ? std::strerror(errno)
                                                     : "the device took no more bytes");
            }
            done += static_cast<std::size_t>(written);
        }
    } catch (const std::exception& error) {
        picture_.reset();
        memory_ = FileDescriptor();
        throw std::runtime_error("Unable to show the screen on " + path_ + ": " + error.what());
    }
}

} // namespace corvatine

/*
 * Turns the bottom-up 5-6-5 frame into bytes in a Linux framebuffer's own pixel format and writes
 * them to the device. The first send opens the device, checks the two screen infos it reports and
 * builds a PanelPicture from them; later sends reuse both until something fails. The picture works
 * out scale, position and lookup data once, then render fills one buffer that send writes at the
 * picture's memory offset. Any failure drops picture and descriptor together, so a kept picture
 * goes with an open device. A file that proved to be no framebuffer is remembered by identity and
 * not opened again while that identity stays the same.
 */
#include "output/Framebuffer.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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
/// What the taps of one shown pixel weigh in all: the frame's width times its height, each
/// in units of 1 / (shown size) of a frame pixel.
constexpr unsigned kTotalWeight = kFrameWidth * kFrameHeight;

// Ends in send's general handler, not the one for NotAFramebuffer: a device with an unsupported
// layout is opened and asked again at the next frame.
[[noreturn]] void Unsupported(const std::string& what) {
    throw std::runtime_error("unsupported framebuffer: " + what);
}

// Place relies on these limits: it shifts right by 8 - length, so a field longer than 8 bits would
// make that shift wrap. The field must also end inside the pixel: green at bit 5 with 6 bits ends
// at 11 and fits in 16.
ColourField FieldOf(const fb_bitfield& field, const char* colour, unsigned bitsPerPixel) {
    if (field.msb_right != 0 || field.length == 0 || field.length > 8 ||
        field.offset + field.length > bitsPerPixel) {
        Unsupported(std::string(colour) + " at bit " + std::to_string(field.offset) + ", " +
                    std::to_string(field.length) + " bits");
    }
    return {field.offset, field.length};
}

/// The frame's pixels, top row first, each widened to 8 bits a colour: 0x00RRGGBB.
void Widen(const ScreenFrame& frame, std::vector<std::uint32_t>& wide) {
    std::uint32_t* out = wide.data();
    for (unsigned y = 0; y < kFrameHeight; ++y) {
        // The frame holds its bottom row first, so y = 0 reads the last stored row.
        const std::uint8_t* in = frame.data() + (kFrameHeight - 1 - y) * kFrameWidth * 2;
        for (unsigned x = 0; x < kFrameWidth; ++x, in += 2) {
            // Low byte first, whatever the machine's byte order: the bytes 0x00, 0xF8 give 0xF800,
            // which is red 31 with no green or blue.
            const std::uint32_t value = in[0] | (in[1] << 8);
            const std::uint32_t red = value >> 11;
            const std::uint32_t green = (value >> 5) & 0x3F;
            const std::uint32_t blue = value & 0x1F;
            // Low bits repeat the high ones, so full colour stays full: white is 255, not 248.
            *out++ = (((red << 3) | (red >> 2)) << 16) | (((green << 2) | (green >> 4)) << 8) |
                     ((blue << 3) | (blue >> 2));
        }
    }
}

// Keeps the highest bits of an 8-bit channel and moves them to the field: 255 for 5 bits at bit 11
// becomes 31, then 0xF800.
unsigned Place(unsigned channel, const ColourField& field) {
    return (channel >> (8 - field.length)) << field.offset;
}

// Writes a pixel in native byte order. The copies go through memcpy because `out` need not be
// aligned for a wider integer. Any size other than 2 or 4 is taken as 3, which holds because
// PanelLayoutOf accepts no others.
void Store(std::uint8_t* out, std::uint32_t value, unsigned bytesPerPixel) {
    if (bytesPerPixel == 2) {
        const auto narrow = static_cast<std::uint16_t>(value);
        std::memcpy(out, &narrow, 2);
    } else if (bytesPerPixel == 4) {
        std::memcpy(out, &value, 4);
    } else {
        for (unsigned i = 0; i < 3; ++i) {
            // Three bytes have no integer type of their own, so the order is spelled out: 0x112233
            // is stored as 33 22 11 on a little-endian machine and as 11 22 33 on a big-endian
            // one.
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
    // Checked before the colour fields, whose limits are measured against this depth.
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
    // Summed in 64 bits so that large reported values cannot wrap round and pass. With this bound
    // a shown line stays within its own line of memory.
    if ((std::uint64_t{layout.xOffset} + layout.width) * layout.bytesPerPixel > layout.lineLength) {
        Unsupported("lines of " + std::to_string(layout.lineLength) + " bytes are too short");
    }
    // Counts whole lines, padding included, since that is what send writes. A reported memory
    // length of 0 skips the check.
    const std::uint64_t end = (std::uint64_t{layout.yOffset} + layout.height) * layout.lineLength;
    if (fixed.smem_len != 0 && end > fixed.smem_len) {
        Unsupported("the visible picture ends past its memory");
    }
    return layout;
}

// Expects a layout that passed PanelLayoutOf. Everything that depends on the layout alone is
// worked out here, so render only has to fill in pixels.
PanelPicture::PanelPicture(const PanelLayout& layout) : layout_(layout) {
    unsigned shownWidth = 0;
    unsigned shownHeight = 0;
    if (layout.width >= kFrameWidth && layout.height >= kFrameHeight) {
        // The smaller quotient wins, so both sides fit: a panel with room for 3 frames across and
        // 2 down gets factor 2. It is at least 1 here, which leaves 0 free to mean averaging.
        factor_ = std::min(layout.width / kFrameWidth, layout.height / kFrameHeight);
        shownWidth = kFrameWidth * factor_;
        shownHeight = kFrameHeight * factor_;
    } else if (std::uint64_t{layout.width} * kFrameHeight <=
               std::uint64_t{layout.height} * kFrameWidth) {
        // The panel is the narrower shape, so its width decides and the height follows, rounded to
        // the nearest pixel. The comparison above is width / height against the frame's own ratio,
        // cross-multiplied to stay in whole numbers; it also keeps the rounded height within the
        // panel.
        shownWidth = layout.width;
        shownHeight = (kFrameHeight * layout.width + kFrameWidth / 2) / kFrameWidth;
    } else {
        shownHeight = layout.height;
        shownWidth = (kFrameWidth * layout.height + kFrameHeight / 2) / kFrameHeight;
    }
    // An odd remainder puts the extra pixel on the right or at the bottom: 5 spare columns leave 2
    // on the left and 3 on the right.
    left_ = (layout.width - shownWidth) / 2;
    top_ = (layout.height - shownHeight) / 2;
    if (factor_ == 0) {
        columns_ = TapsFor(kFrameWidth, shownWidth);
        rows_ = TapsFor(kFrameHeight, shownHeight);
        rowSums_.resize(static_cast<std::size_t>(kFrameHeight) * shownWidth * 3);
        wide_.resize(static_cast<std::size_t>(kFrameWidth) * kFrameHeight);
    }
    // A 5-6-5 colour, widened (low bits repeating the high ones), where the device wants it.
    for (unsigned level = 0; level < 32; ++level) {
        placedRed_[level] = Place((level << 3) | (level >> 2), layout.red);
        placedBlue_[level] = Place((level << 3) | (level >> 2), layout.blue);
    }
    // Green has 6 bits, so it needs 64 levels and repeats its top two bits: 63 becomes 252 + 3 =
    // 255.
    for (unsigned level = 0; level < 64; ++level) {
        placedGreen_[level] = Place((level << 2) | (level >> 4), layout.green);
    }
    // The lines above the visible picture are skipped through this offset, so the buffer starts at
    // the first visible line.
    memoryOffset_ = static_cast<std::size_t>(layout.yOffset) * layout.lineLength;
    // Zeroed once only: drawing touches just the shown area, so the border stays black from frame
    // to frame. The buffer spans whole memory lines, so the bytes beside the visible columns are
    // written as zeros too.
    bytes_.assign(static_cast<std::size_t>(layout.height) * layout.lineLength, 0);
}

// For 3 frame pixels shown as 2, shown pixel 0 covers [0, 3) and takes pixel 0 with weight 2 and
// pixel 1 with weight 1; shown pixel 1 covers [3, 6) and takes pixel 1 with weight 1 and pixel 2
// with weight 2. `begin` is then 0, 2, 4.
PanelPicture::AxisTaps PanelPicture::TapsFor(unsigned sourceSize, unsigned shownSize) {
    // Measured in units of 1 / shownSize of a frame pixel, shown pixel d covers
    // [d * sourceSize, (d + 1) * sourceSize) and frame pixel s covers
    // [s * shownSize, (s + 1) * shownSize): the overlap is each frame pixel's weight, and a
    // shown pixel's weights add up to sourceSize.
    AxisTaps axis;
    for (unsigned shown = 0; shown < shownSize; ++shown) {
        axis.begin.push_back(static_cast<unsigned>(axis.taps.size()));
        const unsigned begin = shown * sourceSize;
        const unsigned end = begin + sourceSize;
        for (unsigned source = begin / shownSize; source * shownSize < end; ++source) {
            const unsigned weight =
                std::min(end, (source + 1) * shownSize) - std::max(begin, source * shownSize);
            axis.taps.push_back({source, weight});
        }
    }
    // One closing entry, so that the last shown pixel also finds its end at begin[d + 1] and the
    // shown size is begin.size() - 1.
    axis.begin.push_back(static_cast<unsigned>(axis.taps.size()));
    return axis;
}

// The returned reference is to the picture's own buffer, which the next call overwrites.
const std::vector<std::uint8_t>& PanelPicture::render(const ScreenFrame& frame) {
    if (factor_ == 0) {
        Widen(frame, wide_);
        renderAveraged();
    } else if (layout_.bytesPerPixel == 2) {
        renderEnlarged<2>(frame);
    } else if (layout_.bytesPerPixel == 3) {
        renderEnlarged<3>(frame);
    } else {
        renderEnlarged<4>(frame);
    }
    return bytes_;
}

// `row` counts from the top of the shown picture, not of the panel. xOffset is added here because
// the buffer holds full memory lines; yOffset is not, as memoryOffset_ already accounts for it.
std::uint8_t* PanelPicture::shownLine(unsigned row) {
    return bytes_.data() + static_cast<std::size_t>(top_ + row) * layout_.lineLength +
           static_cast<std::size_t>(layout_.xOffset + left_) * layout_.bytesPerPixel;
}

void PanelPicture::store(std::uint8_t* out, unsigned red, unsigned green, unsigned blue) const {
    const std::uint32_t value =
        Place(red, layout_.red) | Place(green, layout_.green) | Place(blue, layout_.blue);
    Store(out, value, layout_.bytesPerPixel);
}

// PixelBytes must equal the layout's bytesPerPixel, which render sees to; as a constant it lets
// the choice inside Store be settled at compile time.
template <unsigned PixelBytes> void PanelPicture::renderEnlarged(const ScreenFrame& frame) {
    // Each frame pixel becomes a square of factor_ x factor_ panel pixels: drawn once along
    // the first line of its band, which the other lines copy.
    const std::size_t shownBytes = static_cast<std::size_t>(kFrameWidth) * factor_ * PixelBytes;
    for (unsigned y = 0; y < kFrameHeight; ++y) {
        std::uint8_t* first = shownLine(y * factor_);
        std::uint8_t* out = first;
        const std::uint8_t* in = frame.data() + (kFrameHeight - 1 - y) * kFrameWidth * 2;
        for (unsigned x = 0; x < kFrameWidth; ++x, in += 2) {
            const unsigned value = in[0] | (in[1] << 8);
            const std::uint32_t placed = placedRed_[value >> 11] |
                                         placedGreen_[(value >> 5) & 0x3F] |
                                         placedBlue_[value & 0x1F];
            for (unsigned copy = 0; copy < factor_; ++copy) {
                Store(out, placed, PixelBytes);
                out += PixelBytes;
            }
        }
        // Starts at 1 because the first line is already drawn; with a factor of 1 nothing is
        // copied.
        for (unsigned copy = 1; copy < factor_; ++copy) {
            std::memcpy(shownLine(y * factor_ + copy), first, shownBytes);
        }
    }
}

// Needs wide_ filled from the same frame first, which render does. No division happens until both
// passes are done, so rounding occurs once per colour.
void PanelPicture::renderAveraged() {
    // Across each frame row first, then down the columns of those sums.
    const unsigned shownWidth = static_cast<unsigned>(columns_.begin.size() - 1);
    const unsigned shownHeight = static_cast<unsigned>(rows_.begin.size() - 1);
    // Filled in the order the second pass indexes it: frame row, then shown column, then red,
    // green, blue.
    unsigned* sums = rowSums_.data();
    for (unsigned y = 0; y < kFrameHeight; ++y) {
        const std::uint32_t* in = &wide_[static_cast<std::size_t>(y) * kFrameWidth];
        for (unsigned column = 0; column < shownWidth; ++column) {
            unsigned red = 0;
            unsigned green = 0;
            unsigned blue = 0;
            for (unsigned t = columns_.begin[column]; t < columns_.begin[column + 1]; ++t) {
                const auto& tap = columns_.taps[t];
                const std::uint32_t pixel = in[tap.source];
                red += (pixel >> 16) * tap.weight;
                green += ((pixel >> 8) & 0xFF) * tap.weight;
                blue += (pixel & 0xFF) * tap.weight;
            }
            *sums++ = red;
            *sums++ = green;
            *sums++ = blue;
        }
    }
    const unsigned pixelBytes = layout_.bytesPerPixel;
    // Column weights add up to the frame's width and row weights to its height, so each sum
    // carries kTotalWeight in all. Half of it is added to round to nearest. For a frame of 23232
    // pixels, full white sums to 255 * 23232 = 5924160, well within 32 bits, and comes back as
    // 255.
    auto mean = [](unsigned sum) { return (sum + kTotalWeight / 2) / kTotalWeight; };
    for (unsigned row = 0; row < shownHeight; ++row) {
        std::uint8_t* out = shownLine(row);
        for (unsigned column = 0; column < shownWidth; ++column) {
            unsigned red = 0;
            unsigned green = 0;
            unsigned blue = 0;
            for (unsigned t = rows_.begin[row]; t < rows_.begin[row + 1]; ++t) {
                const auto& tap = rows_.taps[t];
                const unsigned* sum =
                    &rowSums_[(static_cast<std::size_t>(tap.source) * shownWidth + column) * 3];
                red += sum[0] * tap.weight;
                green += sum[1] * tap.weight;
                blue += sum[2] * tap.weight;
            }
            store(out, mean(red), mean(green), mean(blue));
            out += pixelBytes;
        }
    }
}

namespace {

DeviceIdentity IdentityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_rdev)};
}

} // namespace

// Any failure of stat counts as nothing there, not only a missing path.
std::optional<DeviceIdentity> IdentifyDevice(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return IdentityOf(status);
}

FramebufferDevice OpenFramebufferDevice(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw std::runtime_error(std::strerror(errno));
    }
    // Checked before the open, since opening may itself act on whatever lies at the path.
    if (!S_ISCHR(status.st_mode)) {
        throw NotAFramebuffer("not a framebuffer (not a character device)", IdentityOf(status));
    }
    FramebufferDevice device;
    device.memory = platform::FileDescriptor(
        ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (device.memory.get() < 0) {
        throw std::runtime_error(std::strerror(errno));
    }
    // The path may name another file by the time it is opened, so the check is repeated on the
    // descriptor. From here on `status` describes the file really opened, and a refusal carries
    // that file's identity.
    if (::fstat(device.memory.get(), &status) != 0) {
        throw std::runtime_error(std::strerror(errno));
    }
    if (!S_ISCHR(status.st_mode)) {
        throw NotAFramebuffer("not a framebuffer (not a character device)", IdentityOf(status));
    }
    if (::ioctl(device.memory.get(), FBIOGET_VSCREENINFO, &device.variable) != 0 ||
        ::ioctl(device.memory.get(), FBIOGET_FSCREENINFO, &device.fixed) != 0) {
        throw NotAFramebuffer(std::string("not a framebuffer (") + std::strerror(errno) + ")",
                              IdentityOf(status));
    }
    return device;
}

FramebufferOutput::FramebufferOutput(std::string path, Opener open, Identifier identify)
    : path_(std::move(path)), open_(std::move(open)), identify_(std::move(identify)) {}

// Each failure leaves through one of the two handlers below or the early refusal, all with the
// path in the message.
void FramebufferOutput::send(const ScreenFrame& frame) {
    if (!picture_ && refused_) {
        // Only a stat, not an open. A path that has vanished gives no identity, which differs from
        // the stored one, so the refusal is dropped and the open below reports what is wrong now.
        if (identify_(path_) == refused_) {
            throw std::runtime_error("Unable to show the screen on " + path_ + ": " + refusal_);
        }
        refused_.reset();
    }
    try {
        if (!picture_) {
            FramebufferDevice device = open_(path_);
            // PanelLayoutOf may throw; picture_ is then still empty, so the next send starts again
            // from the open.
            picture_ = std::make_unique<PanelPicture>(PanelLayoutOf(device.variable, device.fixed));
            memory_ = std::move(device.memory);
        }
        const std::vector<std::uint8_t>& bytes = picture_->render(frame);
        std::size_t done = 0;
        // pwrite may take fewer bytes than asked, so the rest is sent from where it stopped, with
        // buffer position and device offset moving on together.
        while (done < bytes.size()) {
            const ssize_t written =
                ::pwrite(memory_.get(), bytes.data() + done, bytes.size() - done,
                         static_cast<off_t>(picture_->memoryOffset() + done));
            // A signal arrived before anything was written: the same piece is tried again.
            if (written < 0 && errno == EINTR) {
                continue;
            }
            // Zero is treated as a failure as well, since `done` would not advance and the loop
            // would never end.
            if (written <= 0) {
                throw std::runtime_error(written < 0 ? std::strerror(errno)
                                                     : "the device took no more bytes");
            }
            done += static_cast<std::size_t>(written);
        }
    } catch (const NotAFramebuffer& refusal) {
        picture_.reset();
        memory_ = platform::FileDescriptor();
        refused_ = refusal.identity();
        refusal_ = refusal.what();
        throw std::runtime_error("Unable to show the screen on " + path_ + ": " + refusal_);
    } catch (const std::exception& error) {
        picture_.reset();
        memory_ = platform::FileDescriptor();
        throw std::runtime_error("Unable to show the screen on " + path_ + ": " + error.what());
    }
}

} // namespace corvatine

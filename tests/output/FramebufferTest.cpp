#include "output/Framebuffer.h"

#include "../TemporaryDirectory.h"

#include <doctest/doctest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

using namespace corvatine;
using corvatine::testing::TemporaryDirectory;

namespace {

constexpr fb_bitfield kRed565{11, 5, 0};
constexpr fb_bitfield kGreen565{5, 6, 0};
constexpr fb_bitfield kBlue565{0, 5, 0};
constexpr fb_bitfield kHigh8{16, 8, 0};
constexpr fb_bitfield kMiddle8{8, 8, 0};
constexpr fb_bitfield kLow8{0, 8, 0};
constexpr std::uint8_t kUntouched = 0xEE;

/// A frame whose every pixel says where it is: red is x (mod 32), green y (mod 64), blue
/// full in odd columns and none in even ones.
ScreenFrame PatternFrame() {
    ScreenFrame frame;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const std::uint16_t pixel =
                Rgb565((x & 31) << 3, (y & 63) << 2, (x & 1) != 0 ? 248 : 0);
            const std::size_t at = (static_cast<std::size_t>(kScreenHeight - 1 - y) * kScreenWidth +
                                    static_cast<std::size_t>(x)) *
                                   2;
            frame[at] = static_cast<std::uint8_t>(pixel & 0xFF);
            frame[at + 1] = static_cast<std::uint8_t>(pixel >> 8);
        }
    }
    return frame;
}

struct Geometry {
    unsigned width = kScreenWidth;
    unsigned height = kScreenHeight;
    unsigned xOffset = 0;
    unsigned yOffset = 0;
    unsigned virtualHeight = 0; // 0: the visible height
    unsigned bits = 16;
    unsigned lineLength = 0;
    fb_bitfield red = kRed565;
    fb_bitfield green = kGreen565;
    fb_bitfield blue = kBlue565;
};

fb_var_screeninfo Variable(const Geometry& g) {
    fb_var_screeninfo variable{};
    variable.xres = g.width;
    variable.yres = g.height;
    variable.xres_virtual = g.lineLength * 8 / g.bits;
    variable.yres_virtual = g.virtualHeight != 0 ? g.virtualHeight : g.height;
    variable.xoffset = g.xOffset;
    variable.yoffset = g.yOffset;
    variable.bits_per_pixel = g.bits;
    variable.red = g.red;
    variable.green = g.green;
    variable.blue = g.blue;
    return variable;
}

fb_fix_screeninfo Fixed(const Geometry& g) {
    fb_fix_screeninfo fixed{};
    fixed.type = FB_TYPE_PACKED_PIXELS;
    fixed.visual = FB_VISUAL_TRUECOLOR;
    fixed.line_length = g.lineLength;
    fixed.smem_len = g.lineLength * (g.virtualHeight != 0 ? g.virtualHeight : g.height);
    return fixed;
}

/// A framebuffer that is a file: its memory, full of kUntouched, and the two infos.
FramebufferDevice FakeDevice(const std::filesystem::path& file, const fb_var_screeninfo& variable,
                             const fb_fix_screeninfo& fixed, int openFlags = O_RDWR) {
    {
        std::ofstream memory(file, std::ios::binary | std::ios::trunc);
        const std::vector<char> filler(fixed.smem_len, static_cast<char>(kUntouched));
        memory.write(filler.data(), static_cast<std::streamsize>(filler.size()));
    }
    FramebufferDevice device;
    device.memory = platform::FileDescriptor(::open(file.c_str(), openFlags | O_CLOEXEC));
    REQUIRE(device.memory.get() >= 0);
    device.variable = variable;
    device.fixed = fixed;
    return device;
}

std::vector<std::uint8_t> Contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The pixel at visible (x, y) as the device's memory holds it, read in native byte order.
std::uint32_t PixelAt(const std::vector<std::uint8_t>& memory, const Geometry& g, unsigned x,
                      unsigned y) {
    const unsigned bytes = g.bits / 8;
    const std::size_t at = static_cast<std::size_t>(g.yOffset + y) * g.lineLength +
                           static_cast<std::size_t>(g.xOffset + x) * bytes;
    REQUIRE(at + bytes <= memory.size());
    if (bytes == 2) {
        std::uint16_t value = 0;
        std::memcpy(&value, &memory[at], 2);
        return value;
    }
    if (bytes == 4) {
        std::uint32_t value = 0;
        std::memcpy(&value, &memory[at], 4);
        return value;
    }
    std::uint32_t value = 0;
    for (unsigned i = 0; i < 3; ++i) {
        const unsigned shift = std::endian::native == std::endian::little ? 8 * i : 8 * (2 - i);
        value |= static_cast<std::uint32_t>(memory[at + i]) << shift;
    }
    return value;
}

struct Expected {
    unsigned x;
    unsigned y;
    std::uint32_t value;
};

struct PanelCase {
    std::string name;
    Geometry geometry;
    std::vector<Expected> pixels;
};

} // namespace

TEST_CASE("the frame as framebuffers of each geometry and layout hold it") {
    // Frame pixel (5, 3) is red 5, green 3, blue full in 5-6-5; (4, 3) has no blue;
    // (175, 131) is red 15, green 3, blue full. Widened to 8 bits the low bits repeat the
    // high ones: red 5 is 0x29, red 15 0x7B, green 3 0x0C.
    const std::vector<PanelCase> cases = {
        {"176 x 132, 5-6-5",
         {.lineLength = 352},
         {{0, 0, 0x0000}, {5, 3, 0x287F}, {4, 3, 0x2060}, {175, 131, 0x787F}}},
        {"176 x 132, XRGB",
         {.bits = 32, .lineLength = 704, .red = kHigh8, .green = kMiddle8, .blue = kLow8},
         {{5, 3, 0x00290CFF}, {4, 3, 0x00210C00}, {175, 131, 0x007B0CFF}}},
        {"176 x 132, XBGR",
         {.bits = 32, .lineLength = 704, .red = kLow8, .green = kMiddle8, .blue = kHigh8},
         {{5, 3, 0x00FF0C29}, {175, 131, 0x00FF0C7B}}},
        {"176 x 132, 24-bit RGB",
         {.bits = 24, .lineLength = 528, .red = kHigh8, .green = kMiddle8, .blue = kLow8},
         {{5, 3, 0x290CFF}, {175, 131, 0x7B0CFF}}},
        {"lines wider than the picture, shown from inside a larger virtual one",
         {.xOffset = 8, .yOffset = 132, .virtualHeight = 264, .lineLength = 512},
         {{5, 3, 0x287F}, {175, 131, 0x787F}}},
        // 160 x 120 shown, rows 4 to 123. Panel pixel (1, 4) takes 144/176 of frame column 1
        // (blue full, red 8) and 32/176 of column 2 (no blue, red 16): blue 209, red 9.
        {"smaller panel, 160 x 128: averaged down, bands above and below",
         {.width = 160, .height = 128, .lineLength = 320},
         {{0, 3, 0x0000}, {0, 4, 0x0002}, {1, 4, 0x081A}, {159, 123, 0x787D}, {159, 124, 0x0000}}},
        // Twice the frame, 352 x 264, from (64, 28).
        {"larger panel, 480 x 320: doubled, centred in a black border",
         {.width = 480,
          .height = 320,
          .bits = 32,
          .lineLength = 1920,
          .red = kHigh8,
          .green = kMiddle8,
          .blue = kLow8},
         {{66, 27, 0},
          {66, 28, 0x000800FF},
          {67, 29, 0x000800FF},
          {68, 28, 0x00100000},
          {415, 291, 0x007B0CFF},
          {416, 291, 0},
          {415, 292, 0}}},
        // Less than twice the frame each way: shown at its own size, from (72, 54).
        {"larger panel, 320 x 240: unscaled, centred",
         {.width = 320, .height = 240, .lineLength = 640},
         {{77, 57, 0x287F}, {76, 57, 0x2060}, {247, 57, 0x787F}, {248, 57, 0}, {71, 57, 0}}},
    };
    const ScreenFrame frame = PatternFrame();
    for (const PanelCase& panel : cases) {
        CAPTURE(panel.name);
        TemporaryDirectory scratch;
        const auto file = scratch.path() / "fb";
        const Geometry& g = panel.geometry;
        FramebufferOutput output(
            "fake", [&](const std::string&) { return FakeDevice(file, Variable(g), Fixed(g)); });

        output.send(frame);

        const std::vector<std::uint8_t> memory = Contents(file);
        CHECK(memory.size() == Fixed(g).smem_len);
        for (const Expected& pixel : panel.pixels) {
            CAPTURE(pixel.x);
            CAPTURE(pixel.y);
            CHECK(PixelAt(memory, g, pixel.x, pixel.y) == pixel.value);
        }
        if (g.yOffset > 0) {
            CHECK(memory.front() == kUntouched); // lines above the visible ones are not written
        }
    }
}

TEST_CASE("layouts the screen cannot be drawn in are refused") {
    struct Refused {
        std::string name;
        fb_var_screeninfo variable;
        fb_fix_screeninfo fixed;
        const char* reason;
    };
    const Geometry plain{.lineLength = 352};
    auto withVisual = [&](unsigned visual) {
        fb_fix_screeninfo fixed = Fixed(plain);
        fixed.visual = visual;
        return fixed;
    };
    auto withBits = [&](unsigned bits) {
        fb_var_screeninfo variable = Variable(plain);
        variable.bits_per_pixel = bits;
        return variable;
    };
    auto greyscale = Variable(plain);
    greyscale.grayscale = 1;
    auto shortLines = Fixed(plain);
    shortLines.line_length = 350;
    auto smallMemory = Fixed(plain);
    smallMemory.smem_len = 352 * 131;
    auto wideGreen = Variable(plain);
    wideGreen.green = {5, 12, 0};
    const std::vector<Refused> cases = {
        {"palette", Variable(plain), withVisual(FB_VISUAL_PSEUDOCOLOR),
         "unsupported framebuffer: not true colour (visual 3)"},
        {"8 bits", withBits(8), Fixed(plain), "unsupported framebuffer: 8 bits per pixel"},
        {"greyscale", greyscale, Fixed(plain),
         "unsupported framebuffer: greyscale or a FOURCC format"},
        {"short lines", Variable(plain), shortLines,
         "unsupported framebuffer: lines of 350 bytes are too short"},
        {"small memory", Variable(plain), smallMemory,
         "unsupported framebuffer: the visible picture ends past its memory"},
        {"colour past its pixel", wideGreen, Fixed(plain),
         "unsupported framebuffer: green at bit 5, 12 bits"},
    };
    for (const Refused& layout : cases) {
        CAPTURE(layout.name);
        CHECK_THROWS_WITH_AS(PanelLayoutOf(layout.variable, layout.fixed), layout.reason,
                             std::runtime_error);
    }
}

TEST_CASE("a framebuffer that fails is opened again at the next frame") {
    TemporaryDirectory scratch;
    const auto file = scratch.path() / "fb";
    const Geometry g{.lineLength = 352};
    int opened = 0;
    // Missing first, then there but refusing writes, then working.
    FramebufferOutput output("/dev/fb1", [&](const std::string& path) {
        CHECK(path == "/dev/fb1");
        ++opened;
        if (opened == 1) {
            throw std::runtime_error("No such file or directory");
        }
        return FakeDevice(file, Variable(g), Fixed(g), opened == 2 ? O_RDONLY : O_RDWR);
    });
    const ScreenFrame frame = PatternFrame();

    CHECK_THROWS_WITH_AS(output.send(frame),
                         "Unable to show the screen on /dev/fb1: No such file or directory",
                         std::runtime_error);
    CHECK_THROWS_WITH_AS(output.send(frame),
                         "Unable to show the screen on /dev/fb1: Bad file descriptor",
                         std::runtime_error);
    CHECK(Contents(file) == std::vector<std::uint8_t>(Fixed(g).smem_len, kUntouched));
    output.send(frame);
    CHECK(PixelAt(Contents(file), g, 5, 3) == 0x287F);
    output.send(frame);
    CHECK(opened == 3); // a working device stays open

    // A refused layout is a failure like any other, and asked again next time.
    fb_fix_screeninfo palette = Fixed(g);
    palette.visual = FB_VISUAL_PSEUDOCOLOR;
    FramebufferOutput refused("/dev/fb2", [&](const std::string&) {
        ++opened;
        return FakeDevice(file, Variable(g), palette);
    });
    CHECK_THROWS_WITH_AS(refused.send(frame),
                         "Unable to show the screen on /dev/fb2: unsupported framebuffer: not true "
                         "colour (visual 3)",
                         std::runtime_error);
    CHECK_THROWS(refused.send(frame));
    CHECK(opened == 5);
}

TEST_CASE("a device that says it is no framebuffer is not opened again until it comes back") {
    // A serial port stands in as a file: each open of a real one resets the board behind it.
    TemporaryDirectory scratch;
    const auto port = scratch.path() / "ttyACM0";
    const auto plugIn = [&] {
        const auto next = scratch.path() / "next";
        std::ofstream(next) << "port";
        std::filesystem::rename(next, port);
    };
    plugIn();
    int opened = 0;
    FramebufferOutput output(port.string(), [&](const std::string& path) -> FramebufferDevice {
        ++opened;
        const auto identity = IdentifyDevice(path);
        if (!identity) {
            throw std::runtime_error("No such file or directory");
        }
        throw NotAFramebuffer("not a framebuffer (Inappropriate ioctl for device)", *identity);
    });
    const ScreenFrame frame = PatternFrame();
    const std::string refused = "Unable to show the screen on " + port.string() +
                                ": not a framebuffer (Inappropriate ioctl for device)";
    for (int second = 0; second < 5; ++second) {
        CHECK_THROWS_WITH_AS(output.send(frame), refused.c_str(), std::runtime_error);
    }
    CHECK(opened == 1);

    // Unplugged, it is looked for each frame; plugged back in, it is asked once more.
    std::filesystem::remove(port);
    CHECK_THROWS_WITH_AS(
        output.send(frame),
        ("Unable to show the screen on " + port.string() + ": No such file or directory").c_str(),
        std::runtime_error);
    CHECK(opened == 2);
    plugIn();
    CHECK_THROWS_WITH_AS(output.send(frame), refused.c_str(), std::runtime_error);
    CHECK_THROWS_WITH_AS(output.send(frame), refused.c_str(), std::runtime_error);
    CHECK(opened == 3);

    // Another file in its place, without a frame between: asked again.
    plugIn();
    CHECK_THROWS_AS(output.send(frame), std::runtime_error);
    CHECK(opened == 4);
}

TEST_CASE("only a character device is opened as a framebuffer") {
    TemporaryDirectory scratch;
    const auto file = scratch.path() / "file";
    std::ofstream(file) << "not a device";
    const auto pipe = scratch.path() / "pipe";
    REQUIRE(::mkfifo(pipe.c_str(), 0600) == 0);
    struct Case {
        std::string name;
        std::string path;
        bool notAFramebuffer;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"regular file", file.string(), true, "not a framebuffer (not a character device)"},
        // Opened, it would wait for a reader for ever.
        {"named pipe", pipe.string(), true, "not a framebuffer (not a character device)"},
        {"directory", scratch.path().string(), true, "not a framebuffer (not a character device)"},
        {"character device of another kind", "/dev/null", true,
         "not a framebuffer (Inappropriate ioctl for device)"},
        {"missing", (scratch.path() / "fb9").string(), false, "No such file or directory"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        bool notAFramebuffer = false;
        std::string reason;
        try {
            OpenFramebufferDevice(c.path);
        } catch (const NotAFramebuffer& error) {
            notAFramebuffer = true;
            reason = error.what();
            CHECK(error.identity() == IdentifyDevice(c.path));
        } catch (const std::runtime_error& error) {
            reason = error.what();
        }
        CHECK(notAFramebuffer == c.notAFramebuffer);
        CHECK(reason == c.reason);
    }
}

// The panels' protocols byte by byte, the rectangles a change is sent in, the USB identities
// and the [OUTPUT] keys: plain functions, on every system.

#include "output/PanelProtocol.h"
#include "output/PanelCanvas.h"
#include "output/PanelSearch.h"
#include "output/ScreenOutputs.h"

#include "../TemporaryDirectory.h"
#include "PanelPixels.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <fstream>
#include <random>

using namespace corvatine;
using namespace corvatine::panel;
using corvatine::testing::TemporaryDirectory;

namespace {

const Model kA35{Protocol::A, {320, 480}, 0};
const Model kB11{Protocol::B, {320, 480}, 0x11};
const Model kB01{Protocol::B, {320, 480}, 0x01};

Bytes Of(std::initializer_list<int> values) {
    Bytes bytes;
    for (const int v : values) {
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    return bytes;
}

} // namespace

TEST_CASE("protocol A packs the corners into five bytes before the command") {
    // x 300, y 200, ex 479, ey 319, worked out by hand from the 10-bit fields.
    CHECK(PictureHeader(kA35, {300, 200, 180, 120}) == Of({75, 12, 135, 125, 63, 197}));
    CHECK(PictureHeader(kA35, {0, 0, 1, 1}) == Of({0, 0, 0, 0, 0, 197}));
    // The largest corner a 7-inch unit has: 1023 in every field.
    CHECK(PictureHeader(kA35, {1023, 1023, 1, 1}) == Of({255, 255, 255, 255, 255, 197}));
}

TEST_CASE("protocol B frames its commands with the command byte, corners big-endian") {
    CHECK(PictureHeader(kB11, {300, 200, 180, 120}) ==
          Of({0xCC, 0x01, 0x2C, 0x00, 0xC8, 0x01, 0xDF, 0x01, 0x3F, 0xCC}));
    CHECK(HelloCommand(Protocol::B) == Of({0xCA, 'H', 'E', 'L', 'L', 'O', 0, 0, 0, 0xCA}));
    CHECK(HelloCommand(Protocol::A) == Of({0x45, 0x45, 0x45, 0x45, 0x45, 0x45}));
}

TEST_CASE("pixels go little-endian to A and big-endian to B") {
    const std::uint16_t pixels[] = {0xF81F, 0x07E0, 0x1234};
    Bytes a = Of({0x45});
    AppendPixels(kA35, pixels, a);
    CHECK(a == Of({0x45, 0x1F, 0xF8, 0xE0, 0x07, 0x34, 0x12}));
    Bytes b;
    AppendPixels(kB11, pixels, b);
    CHECK(b == Of({0xF8, 0x1F, 0x07, 0xE0, 0x12, 0x34}));
    // A picture is its header and two bytes a pixel.
    CHECK(PictureBytes(kA35, {3, 4, 20, 10}) == 6 + 400);
    CHECK(PictureBytes(kB11, {3, 4, 20, 10}) == 10 + 400);
}

TEST_CASE("the hello answers tell the panel") {
    struct Case {
        Protocol protocol;
        Bytes answer;
        std::optional<Size> size;
        std::uint8_t sub;
    };
    const Case cases[] = {
        {Protocol::A, {}, Size{320, 480}, 0},
        {Protocol::A, Of({1, 1, 1, 1, 1, 1}), Size{320, 480}, 0},
        {Protocol::A, Of({2, 2, 2, 2, 2, 2}), Size{480, 800}, 0},
        {Protocol::A, Of({3, 3, 3, 3, 3, 3}), Size{600, 1024}, 0},
        {Protocol::A, Of({3, 3, 3, 3, 3}), std::nullopt, 0},
        {Protocol::A, Of({1, 2, 1, 1, 1, 1}), std::nullopt, 0},
        {Protocol::A, Of({9, 9, 9, 9, 9, 9}), std::nullopt, 0},
        {Protocol::B, Of({0xCA, 'H', 'E', 'L', 'L', 'O', 0x0A, 0x11, 0, 0xCA}), Size{320, 480},
         0x11},
        {Protocol::B, Of({0xCA, 'H', 'E', 'L', 'L', 'O', 0x0A, 0x02, 0, 0xCA}), Size{320, 480},
         0x02},
        {Protocol::B, Of({0xCA, 'H', 'E', 'L', 'L', 'O', 0x0A, 0x33, 0, 0xCA}), std::nullopt, 0},
        {Protocol::B, Of({0xCA, 'W', 'O', 'R', 'L', 'D', 0x0A, 0x11, 0, 0xCA}), std::nullopt, 0},
        {Protocol::B, Of({0xCA, 'H', 'E', 'L', 'L', 'O', 0x0A, 0x11, 0, 0xCB}), std::nullopt, 0},
        {Protocol::B, {}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(ProtocolName(c.protocol));
        CAPTURE(c.answer.size());
        const std::optional<Model> model = ModelFromHello(c.protocol, c.answer);
        REQUIRE(model.has_value() == c.size.has_value());
        if (model) {
            CHECK(model->portrait == *c.size);
            CHECK(model->subRevision == c.sub);
        }
    }
}

TEST_CASE("brightness in the user's sense becomes each protocol's own") {
    struct Case {
        Model model;
        int brightness;
        Bytes commands;
    };
    const Case cases[] = {
        // Orientation landscape (2 + 100, 480 x 320), brightness in x (0 the brightest), on.
        {kA35, 100, Of({0, 0, 0, 0, 0, 121, 102, 1,   224, 1, 64, 0, 0, 0,
                        0, 0, 0, 0, 0, 0,   0,   110, 0,   0, 0,  0, 0, 109})},
        {kA35, 0, Of({0, 0, 0,  0,   0, 121, 102, 1,   224, 1, 64, 0, 0, 0,
                      0, 0, 63, 192, 0, 0,   0,   110, 0,   0, 0,  0, 0, 109})},
        {kB11, 50, Of({0xCB, 1, 0, 0, 0, 0, 0, 0, 0, 0xCB, 0xCE, 127, 0, 0, 0, 0, 0, 0, 0, 0xCE})},
        {kB11, 100, Of({0xCB, 1, 0, 0, 0, 0, 0, 0, 0, 0xCB, 0xCE, 255, 0, 0, 0, 0, 0, 0, 0, 0xCE})},
        {kB01, 30, Of({0xCB, 1, 0, 0, 0, 0, 0, 0, 0, 0xCB, 0xCE, 0, 0, 0, 0, 0, 0, 0, 0, 0xCE})},
        {kB01, 0, Of({0xCB, 1, 0, 0, 0, 0, 0, 0, 0, 0xCB, 0xCE, 1, 0, 0, 0, 0, 0, 0, 0, 0xCE})},
    };
    for (const Case& c : cases) {
        CAPTURE(c.brightness);
        CHECK(StartCommands(c.model, Orientation::Landscape, c.brightness) == c.commands);
    }
}

TEST_CASE("the screen is placed at the largest whole scale, centred") {
    struct Case {
        Size panel;
        unsigned scale;
        Rectangle area;
    };
    const Case cases[] = {
        {{480, 320}, 2, {64, 28, 352, 264}},  {{320, 480}, 1, {72, 174, 176, 132}},
        {{800, 480}, 3, {136, 42, 528, 396}}, {{1024, 600}, 4, {160, 36, 704, 528}},
        {{176, 132}, 1, {0, 0, 176, 132}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.panel.width);
        const Placement placement = PlaceScreen(c.panel);
        CHECK(placement.scale == c.scale);
        CHECK(placement.area == c.area);
    }
}

TEST_CASE("changes are sent in few rectangles that cover every changed pixel") {
    const Size size{64, 48};
    const std::vector<std::uint16_t> shown(64 * 48, 0);
    auto changed = [&](std::initializer_list<std::pair<unsigned, unsigned>> points) {
        std::vector<std::uint16_t> wanted = shown;
        for (const auto& [x, y] : points) {
            wanted[y * 64 + x] = 1;
        }
        return wanted;
    };
    CHECK(ChangedRectangles(shown, shown, size, 6).empty());
    CHECK(ChangedRectangles(shown, changed({{5, 7}}), size, 6) ==
          std::vector<Rectangle>{{5, 7, 1, 1}});
    // Two pixels three apart: the gap costs as much as a second header, so one rectangle.
    CHECK(ChangedRectangles(shown, changed({{5, 7}, {8, 7}}), size, 6) ==
          std::vector<Rectangle>{{5, 7, 4, 1}});
    // Far apart: two.
    CHECK(ChangedRectangles(shown, changed({{1, 1}, {60, 40}}), size, 6).size() == 2);
    // A pause worth 576 bytes after each picture makes one rectangle of those nearer.
    CHECK(ChangedRectangles(shown, changed({{1, 1}, {20, 10}}), size, 586) ==
          std::vector<Rectangle>{{1, 1, 20, 10}});

    std::mt19937 random(28);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::uint16_t> wanted = shown;
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            wanted[random() % wanted.size()] = static_cast<std::uint16_t>(1 + random() % 5);
        }
        const std::vector<Rectangle> rectangles = ChangedRectangles(shown, wanted, size, 6);
        std::size_t cost = 0;
        std::vector<std::uint16_t> after = shown;
        for (const Rectangle& r : rectangles) {
            cost += 6 + 2 * r.width * r.height;
            for (unsigned y = r.y; y < r.y + r.height; ++y) {
                for (unsigned x = r.x; x < r.x + r.width; ++x) {
                    after[y * 64 + x] = wanted[y * 64 + x];
                }
            }
        }
        CHECK(after == wanted);
        // Never dearer than a rectangle for each changed pixel.
        CHECK(cost <= 8 * static_cast<std::size_t>(count));
        // No two of them would cost less as one.
        for (std::size_t i = 0; i < rectangles.size(); ++i) {
            for (std::size_t j = i + 1; j < rectangles.size(); ++j) {
                const Rectangle& a = rectangles[i];
                const Rectangle& b = rectangles[j];
                const unsigned width = std::max(a.x + a.width, b.x + b.width) - std::min(a.x, b.x);
                const unsigned height =
                    std::max(a.y + a.height, b.y + b.height) - std::min(a.y, b.y);
                CHECK(6 + 2 * width * height > 12 + 2 * (a.width * a.height + b.width * b.height));
            }
        }
    }
}

TEST_CASE("changes at a row's end and across four pixels are found whole") {
    // Rows are compared four pixels at a time: a width that is no multiple of four, and runs
    // that start or end inside a step of four.
    const Size size{7, 3};
    const std::vector<std::uint16_t> shown(7 * 3, 0);
    struct Case {
        std::vector<std::pair<unsigned, unsigned>> points;
        std::vector<Rectangle> expected;
    };
    const Case cases[] = {
        {{{6, 0}}, {{6, 0, 1, 1}}},
        {{{3, 1}, {4, 1}}, {{3, 1, 2, 1}}},
        {{{0, 2}, {6, 2}}, {{0, 2, 1, 1}, {6, 2, 1, 1}}},
        {{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, {{1, 0, 5, 1}}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint16_t> wanted = shown;
        for (const auto& [x, y] : c.points) {
            wanted[y * 7 + x] = 9;
        }
        CAPTURE(c.points.front().first);
        CHECK(ChangedRectangles(shown, wanted, size, 6) == c.expected);
    }
}

TEST_CASE("the panel's picture gives back the frame it was drawn from") {
    for (const bool turned : {false, true}) {
        PanelCanvas canvas({480, 320}, turned);
        const ScreenFrame frame = corvatine::testing::PatternFrame(3);
        canvas.draw(frame);
        ScreenFrame back{};
        canvas.frameDrawn(back);
        CHECK(back == frame);
    }
}

TEST_CASE("the USB identities of the panels") {
    CHECK(IdentifyUsbDevice("USB35INCHIPSV2", 0x1234, 0x5678) == PanelIdentity{Protocol::A});
    CHECK(IdentifyUsbDevice("2017-2-25", 0, 0) == PanelIdentity{Protocol::B});
    CHECK(IdentifyUsbDevice("", 0x1a86, 0x5722) == PanelIdentity{});
    CHECK(IdentifyUsbDevice("USB35INCHIPSV2", 0x1a86, 0x5722) == PanelIdentity{Protocol::A});
    CHECK(!IdentifyUsbDevice("", 0x1a86, 0x7523)); // a CH340 serial bridge
    CHECK(!IdentifyUsbDevice("usb35inchipsv2", 0, 0));
}

TEST_CASE("Windows device instance ids name the panels") {
    // Instance ids as Windows forms them: USB\VID_xxxx&PID_xxxx\ then the device's serial
    // number, or a number of Windows' own for a device without one.
    const std::pair<const char*, std::optional<PanelIdentity>> cases[] = {
        {"USB\\VID_1A86&PID_5722\\USB35INCHIPSV2", PanelIdentity{Protocol::A}},
        {"USB\\VID_1D6B&PID_0121\\USB35INCHIPSV2", PanelIdentity{Protocol::A}},
        {"USB\\VID_1A86&PID_5722\\2017-2-25", PanelIdentity{Protocol::B}},
        {"USB\\VID_1A86&PID_5722\\6&2C1F4B61&0&3", PanelIdentity{}},
        {"usb\\vid_1a86&pid_5722\\5&1e2d3c4b&0&1", PanelIdentity{}},
        {"USB\\VID_1A86&PID_7523\\5&1E2D3C4B&0&2", std::nullopt},
        {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", std::nullopt},
        {"ACPI\\PNP0501\\1", std::nullopt},
        {"USB\\VID_1A86&PID_5722", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [id, identity] : cases) {
        const auto& idShown = id;
        CAPTURE(idShown);
        CHECK(IdentifyWindowsInstanceId(id) == identity);
    }
}

TEST_CASE("the [OUTPUT] keys of a panel") {
    TemporaryDirectory directory;
    const auto file = directory.path() / "settings.ini";
    struct Case {
        const char* section;
        std::optional<Protocol> protocol;
        Orientation orientation;
        int brightness;
        AtExit atExit;
    };
    const Case cases[] = {
        {"", std::nullopt, Orientation::Landscape, 100, AtExit::Off},
        {"panel=a\r\norientation=portrait\r\nbrightness=40\r\nat-exit=black\r\n", Protocol::A,
         Orientation::Portrait, 40, AtExit::Black},
        {"panel=B\r\norientation=Reverse-Landscape\r\nbrightness=0\r\nat-exit=keep\r\n",
         Protocol::B, Orientation::ReverseLandscape, 0, AtExit::Keep},
        {"panel=c\r\norientation=upside\r\nbrightness=101\r\nat-exit=later\r\n", std::nullopt,
         Orientation::Landscape, 100, AtExit::Off},
        {"orientation=reverse-portrait\r\nbrightness=-1\r\n", std::nullopt,
         Orientation::ReversePortrait, 100, AtExit::Off},
    };
    for (const Case& c : cases) {
        CAPTURE(c.section);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "[OUTPUT]\r\n" << c.section;
        const PanelSettings settings = ReadPanelSettings(file, "COM3");
        CHECK(settings.device == "COM3");
        CHECK(settings.protocol == c.protocol);
        CHECK(settings.orientation == c.orientation);
        CHECK(settings.brightness == c.brightness);
        CHECK(settings.atExit == c.atExit);
    }
}

TEST_CASE("serial ports are told from other devices and files by their names") {
    CHECK(NamesSerialPort("COM3"));
    CHECK(NamesSerialPort("com12"));
    CHECK(NamesSerialPort("\\\\.\\COM3"));
    CHECK(!NamesSerialPort("COM"));
    CHECK(!NamesSerialPort("COM3.raw"));
#ifndef _WIN32
    CHECK(NamesSerialPort("/dev/ttyACM0"));
    CHECK(NamesSerialPort("/dev/ttyUSB3"));
    CHECK(NamesSerialPort("/dev/pts/7"));
    CHECK(NamesSerialPort("/dev/serial/by-id/usb-Turing_USB35INCHIPSV2-if00"));
    CHECK(!NamesSerialPort("/dev/fb1"));
    CHECK(!NamesSerialPort("/dev/shm/screen.raw"));
    CHECK(!NamesSerialPort("/tmp/tty.raw"));
#endif
}

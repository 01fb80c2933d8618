// The panel output against emulated panels on pseudo-terminals: what the panel shows, the
// bytes each change costs, and every way the link can fail.

#include "output/PanelOutput.h"
#include "output/PanelSearch.h"

#include "../TemporaryDirectory.h"
#include "PanelEmulator.h"
#include "PanelPixels.h"

#include <doctest/doctest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

using namespace corvatine;
using namespace corvatine::panel;
using corvatine::testing::PanelEmulator;
using corvatine::testing::PatternFrame;
using corvatine::testing::PlacedFrame;
using corvatine::testing::SetFramePixel;
using corvatine::testing::TemporaryDirectory;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

/// Short waits, so that each fault case takes a fraction of a second.
constexpr PanelTiming kQuick{100ms, 300ms, 200ms, 400ms, 1000ms};

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
    for (const auto deadline = Clock::now() + limit; Clock::now() < deadline;) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

/// An output for one named port, identified as nothing.
std::unique_ptr<PanelOutput> NamedOutput(const std::string& port, std::optional<Protocol> protocol,
                                         Orientation orientation = Orientation::Landscape,
                                         AtExit atExit = AtExit::Off, int brightness = 100) {
    PanelSettings settings{port, protocol, orientation, brightness, atExit};
    return std::make_unique<PanelOutput>(
        settings, [] { return std::vector<FoundPanel>(); },
        [](const std::string&) { return std::optional<PanelIdentity>(); }, OpenSerialPort, kQuick);
}

/// Sends the frame until the panel shows it as `expected` and has taken every byte sent
/// (the black border below the screen matches before its bytes come).
bool Shows(PanelOutput& output, const PanelEmulator& panel, const ScreenFrame& frame,
           const std::vector<std::uint16_t>& expected) {
    output.send(frame);
    return Eventually([&] {
        const PanelEmulator::State state = panel.state();
        return state.pixels == expected && state.bytes == output.bytesSent();
    });
}

/// A 12 × 14 block of the frame, as a changed digit of one reading, in its own colour.
void ChangeDigit(ScreenFrame& frame, unsigned x, unsigned y, std::uint16_t colour) {
    for (unsigned dy = 0; dy < 14; ++dy) {
        for (unsigned dx = 0; dx < 12; ++dx) {
            SetFramePixel(frame, x + dx, y + dy, static_cast<std::uint16_t>(colour + dx));
        }
    }
}

/// Sends frames until one of them throws: its message, or none within the limit.
std::string FailureOf(PanelOutput& output, const ScreenFrame& frame,
                      std::chrono::milliseconds limit = 5000ms) {
    for (const auto deadline = Clock::now() + limit; Clock::now() < deadline;) {
        try {
            output.send(frame);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        std::this_thread::sleep_for(20ms);
    }
    return {};
}

} // namespace

TEST_CASE("the panel shows the screen scaled and placed, in every orientation") {
    struct Case {
        Protocol protocol;
        std::uint8_t sizeCode;
        Orientation orientation;
        int orientationByte;
        Size addressed;
        unsigned scale;
        unsigned left;
        unsigned top;
        bool turned;
    };
    const Case cases[] = {
        {Protocol::A, 1, Orientation::Landscape, 2, {480, 320}, 2, 64, 28, false},
        {Protocol::A, 1, Orientation::Portrait, 0, {320, 480}, 1, 72, 174, false},
        {Protocol::A, 1, Orientation::ReverseLandscape, 3, {480, 320}, 2, 64, 28, false},
        {Protocol::A, 1, Orientation::ReversePortrait, 1, {320, 480}, 1, 72, 174, false},
        {Protocol::A, 2, Orientation::Landscape, 2, {800, 480}, 3, 136, 42, false},
        {Protocol::B, 0, Orientation::Landscape, 1, {480, 320}, 2, 64, 28, false},
        {Protocol::B, 0, Orientation::Portrait, 0, {320, 480}, 1, 72, 174, false},
        // Protocol B cannot turn itself round: the program sends the picture turned.
        {Protocol::B, 0, Orientation::ReverseLandscape, 1, {480, 320}, 2, 64, 28, true},
        {Protocol::B, 0, Orientation::ReversePortrait, 0, {320, 480}, 1, 72, 174, true},
    };
    for (const Case& c : cases) {
        CAPTURE(ProtocolName(c.protocol));
        CAPTURE(static_cast<int>(c.orientation));
        PanelEmulator panel(c.protocol, PanelEmulator::Hello::Kind, c.sizeCode);
        const auto output = NamedOutput(panel.port(), c.protocol, c.orientation);
        const ScreenFrame frame = PatternFrame(1);
        CHECK(Shows(*output, panel, frame,
                    PlacedFrame(frame, c.addressed, c.scale, c.left, c.top, c.turned)));
        const PanelEmulator::State state = panel.state();
        CHECK(state.addressed == c.addressed);
        CHECK(state.orientation == c.orientationByte);
        CHECK(state.faults == 0);
        CHECK(state.hellos == 1);
    }
}

TEST_CASE("a port of no known identity is asked A's hello, then B's") {
    for (const Protocol protocol : {Protocol::A, Protocol::B}) {
        CAPTURE(ProtocolName(protocol));
        PanelEmulator panel(protocol);
        const auto output = NamedOutput(panel.port(), std::nullopt);
        const ScreenFrame frame = PatternFrame(2);
        CHECK(Shows(*output, panel, frame, PlacedFrame(frame, {480, 320}, 2, 64, 28)));
        CHECK(panel.state().faults == 0);
    }
}

TEST_CASE("the oldest protocol-A units answer nothing and are driven when panel=a says so") {
    PanelEmulator panel(Protocol::A, PanelEmulator::Hello::Nothing);
    const auto output = NamedOutput(panel.port(), Protocol::A);
    const ScreenFrame frame = PatternFrame(3);
    CHECK(Shows(*output, panel, frame, PlacedFrame(frame, {480, 320}, 2, 64, 28)));
}

TEST_CASE("brightness reaches the panel in its own scale") {
    struct Case {
        Protocol protocol;
        std::uint8_t sub;
        int brightness;
        int sent;
    };
    const Case cases[] = {
        {Protocol::A, 0, 100, 0},      {Protocol::A, 0, 0, 255},    {Protocol::A, 0, 60, 102},
        {Protocol::B, 0x11, 100, 255}, {Protocol::B, 0x12, 20, 51}, {Protocol::B, 0x01, 20, 0},
        {Protocol::B, 0x02, 0, 1},
    };
    for (const Case& c : cases) {
        CAPTURE(ProtocolName(c.protocol));
        CAPTURE(c.brightness);
        PanelEmulator panel(c.protocol, PanelEmulator::Hello::Kind, 1, c.sub);
        const auto output = NamedOutput(panel.port(), c.protocol, Orientation::Landscape,
                                        AtExit::Keep, c.brightness);
        output->send(PatternFrame());
        CHECK(Eventually([&] { return panel.state().brightness == c.sent; }));
    }
}

TEST_CASE("after the whole first frame only the changed rectangles are sent") {
    PanelEmulator panel(Protocol::A);
    const auto output = NamedOutput(panel.port(), Protocol::A);
    ScreenFrame frame = PatternFrame(4);
    REQUIRE(Shows(*output, panel, frame, PlacedFrame(frame, {480, 320}, 2, 64, 28)));
    // The hello, orientation, brightness, screen on, then one picture of the whole panel.
    const std::size_t whole = 6 + 2 * 480 * 320;
    CHECK(output->bytesSent() == 6 + 16 + 6 + 6 + whole);

    // One digit of one reading: 24 × 28 panel pixels in one picture.
    std::size_t before = output->bytesSent();
    ChangeDigit(frame, 100, 20, 0x1234);
    REQUIRE(Shows(*output, panel, frame, PlacedFrame(frame, {480, 320}, 2, 64, 28)));
    CHECK(output->bytesSent() - before == 6 + 2 * 24 * 28);

    // Four readings, a digit each, on lines 16 pixels apart: each its own picture, and the
    // tick under 3 % of a whole frame.
    before = output->bytesSent();
    for (unsigned line = 0; line < 4; ++line) {
        ChangeDigit(frame, 40 + line * 30, 10 + line * 16,
                    static_cast<std::uint16_t>(0x4000 + line));
    }
    REQUIRE(Shows(*output, panel, frame, PlacedFrame(frame, {480, 320}, 2, 64, 28)));
    const std::size_t tick = output->bytesSent() - before;
    CHECK(tick == 4 * (6 + 2 * 24 * 28));
    CHECK(tick * 100 <= whole * 3);

    // Nothing changed: nothing sent, and the sender not even woken for it.
    before = output->bytesSent();
    const std::size_t taken = output->framesTaken();
    for (int again = 0; again < 3; ++again) {
        output->send(frame);
        std::this_thread::sleep_for(30ms);
    }
    CHECK(output->bytesSent() == before);
    CHECK(output->framesTaken() == taken);
    CHECK(panel.state().faults == 0);
    CHECK(panel.state().bytes == output->bytesSent());
}

TEST_CASE("on an idle link send() writes the change itself, before it returns") {
    PanelEmulator panel(Protocol::A);
    const auto output = NamedOutput(panel.port(), Protocol::A);
    ScreenFrame frame = PatternFrame(4);
    REQUIRE(Shows(*output, panel, frame, PlacedFrame(frame, {480, 320}, 2, 64, 28)));
    // The sender, done with the first frame, goes back to its wait.
    std::this_thread::sleep_for(20ms);
    const std::size_t taken = output->framesTaken();
    for (unsigned tick = 0; tick < 5; ++tick) {
        CAPTURE(tick);
        const std::size_t before = output->bytesSent();
        ChangeDigit(frame, 20 + tick * 20, 40, static_cast<std::uint16_t>(0x5000 + tick));
        output->send(frame);
        // Already counted: no other thread had to wake for it.
        CHECK(output->bytesSent() - before == 6 + 2 * 24 * 28);
        CHECK(output->framesTaken() - taken == tick + 1);
        REQUIRE(Eventually([&] {
            const PanelEmulator::State state = panel.state();
            return state.pixels == PlacedFrame(frame, {480, 320}, 2, 64, 28) &&
                   state.bytes == output->bytesSent();
        }));
    }
    CHECK(panel.state().faults == 0);
}

TEST_CASE("when the link is slower than the ticks, the newest frame wins") {
    PanelEmulator panel(Protocol::A);
    const auto output = NamedOutput(panel.port(), Protocol::A);
    REQUIRE(Shows(*output, panel, PatternFrame(5),
                  PlacedFrame(PatternFrame(5), {480, 320}, 2, 64, 28)));
    panel.stall(true);
    // A whole new picture fills the terminal's buffer, and the sender waits in its write.
    ScreenFrame frame = PatternFrame(6);
    output->send(frame);
    std::this_thread::sleep_for(20ms);
    const std::size_t taken = output->framesTaken();
    for (unsigned tick = 0; tick < 20; ++tick) {
        ChangeDigit(frame, 10 + tick * 8, 60, static_cast<std::uint16_t>(0x7000 + tick));
        const auto start = Clock::now();
        output->send(frame);
        CHECK(Clock::now() - start < 50ms); // the sender never holds up the caller
        std::this_thread::sleep_for(5ms);
    }
    panel.stall(false);
    CHECK(Eventually([&] {
        return panel.state().pixels == PlacedFrame(frame, {480, 320}, 2, 64, 28);
    }));
    // The frame the sender was writing, then the newest: not one for each tick.
    CHECK(output->framesTaken() - taken <= 1);
    CHECK(panel.state().faults == 0);
}

TEST_CASE("a stalled link fails after its limit and is fed again once it takes bytes") {
    PanelEmulator panel(Protocol::A);
    const auto output = NamedOutput(panel.port(), Protocol::A);
    ScreenFrame frame = PatternFrame(6);
    REQUIRE(Shows(*output, panel, frame, PlacedFrame(frame, {480, 320}, 2, 64, 28)));
    panel.stall(true);
    frame = PatternFrame(7); // a whole new picture fills the terminal's buffer
    const std::string failure = FailureOf(*output, frame);
    CHECK(failure ==
          "Unable to show the screen on " + panel.port() + ": a write waited longer than 300 ms");
    panel.stall(false);
    CHECK(Eventually([&] {
        return panel.state().pixels == PlacedFrame(frame, {480, 320}, 2, 64, 28);
    }));
    CHECK(panel.state().faults == 0);
}

TEST_CASE("a port that answers garbage is sent nothing but the hellos, once") {
    for (const Protocol protocol : {Protocol::A, Protocol::B}) {
        CAPTURE(ProtocolName(protocol));
        PanelEmulator panel(protocol, PanelEmulator::Hello::Garbage);
        const auto output = NamedOutput(panel.port(), std::nullopt);
        const std::string failure = FailureOf(*output, PatternFrame());
        CHECK(failure == "Unable to show the screen on " + panel.port() +
                             ": it answers neither panel's hello (protocol A or B), so nothing "
                             "more is sent to it; the oldest protocol-A screens answer nothing: "
                             "set panel=a for one of those");
        // Several looks later, still only the two hellos.
        std::this_thread::sleep_for(5 * kQuick.lookEvery);
        output->send(PatternFrame());
        std::this_thread::sleep_for(2 * kQuick.lookEvery);
        CHECK(panel.state().bytes == 6 + 10);
        CHECK(output->bytesSent() == 6 + 10);
    }
}

TEST_CASE("a plain file named as a port is named in the error and left as it is") {
    TemporaryDirectory directory;
    const auto file = directory.path() / "notes.txt";
    std::ofstream(file) << "Meeting at ten.\n";
    const auto output = NamedOutput(file.string(), Protocol::A);
    CHECK(FailureOf(*output, PatternFrame()) == "Unable to show the screen on " + file.string() +
                                                    ": it is a regular file, not a serial port");
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    CHECK(text.str() == "Meeting at ten.\n");
}

TEST_CASE("the end of the program turns the panel off, blacks it or keeps it") {
    struct Case {
        Protocol protocol;
        AtExit atExit;
        bool screenOn;
        bool black;
        int brightness;
    };
    const Case cases[] = {
        {Protocol::A, AtExit::Off, false, false, 0},
        {Protocol::A, AtExit::Black, true, true, 0},
        {Protocol::A, AtExit::Keep, true, false, 0},
        {Protocol::B, AtExit::Off, true, false, 0},
        {Protocol::B, AtExit::Black, true, true, 255},
        {Protocol::B, AtExit::Keep, true, false, 255},
    };
    for (const Case& c : cases) {
        CAPTURE(ProtocolName(c.protocol));
        CAPTURE(static_cast<int>(c.atExit));
        PanelEmulator panel(c.protocol);
        const ScreenFrame frame = PatternFrame(8);
        const std::vector<std::uint16_t> shown = PlacedFrame(frame, {480, 320}, 2, 64, 28);
        {
            const auto output =
                NamedOutput(panel.port(), c.protocol, Orientation::Landscape, c.atExit);
            REQUIRE(Shows(*output, panel, frame, shown));
        }
        const std::vector<std::uint16_t> black(480 * 320, 0);
        CHECK(Eventually(
            [&] {
                const PanelEmulator::State state = panel.state();
                return state.screenOn == c.screenOn && state.brightness == c.brightness &&
                       state.pixels == (c.black ? black : shown);
            },
            1000ms));
        CHECK(panel.state().faults == 0);
    }
}

TEST_CASE("a dead link holds up the close no longer than its limit") {
    PanelEmulator panel(Protocol::A);
    auto output = NamedOutput(panel.port(), Protocol::A);
    REQUIRE(Shows(*output, panel, PatternFrame(9),
                  PlacedFrame(PatternFrame(9), {480, 320}, 2, 64, 28)));
    panel.stall(true);
    output->send(PatternFrame(10));
    std::this_thread::sleep_for(50ms); // the sender is waiting in a write
    const auto start = Clock::now();
    output.reset();
    CHECK(Clock::now() - start < kQuick.closeLimit + 200ms);
}

TEST_CASE("a panel unplugged while the screen stands still is missed within a check") {
    PanelEmulator panel(Protocol::B);
    const auto output = NamedOutput(panel.port(), Protocol::B);
    const ScreenFrame frame = PatternFrame(12);
    REQUIRE(Shows(*output, panel, frame, PlacedFrame(frame, {480, 320}, 2, 64, 28)));
    CHECK(output->takesFrames());
    const std::size_t shown = panel.state().bytes;
    // Nothing changes: only the brightness command, now and then.
    std::this_thread::sleep_for(kQuick.checkEvery + 300ms);
    CHECK(panel.state().bytes == shown + 10);
    CHECK(panel.state().brightness == 255);
    const std::string port = panel.port();
    panel.vanish();
    CHECK(FailureOf(*output, frame, 3000ms)
              .starts_with("Unable to show the screen on " + port + ": "));
    // A window hidden meanwhile need not draw for it.
    CHECK(!output->takesFrames());
}

TEST_CASE("looking for a panel that is not there takes no frames and reports nothing") {
    std::atomic<int> looks{0};
    PanelOutput output(
        PanelSettings{},
        [&] {
            ++looks;
            return std::vector<FoundPanel>();
        },
        [](const std::string&) { return std::optional<PanelIdentity>(); }, OpenSerialPort, kQuick);
    for (int tick = 0; tick < 10; ++tick) {
        CHECK_NOTHROW(output.send(PatternFrame()));
        std::this_thread::sleep_for(50ms);
    }
    CHECK(!output.takesFrames());
    CHECK(output.bytesSent() == 0);
    // A look every 100 ms over half a second.
    CHECK(looks >= 3);
    CHECK(looks <= 8);
}

TEST_CASE("a panel unplugged and plugged back is found by its identity and sent a whole frame") {
    TemporaryDirectory root;
    const auto sys = root.path() / "sys";
    const auto dev = root.path() / "dev";
    std::filesystem::create_directories(dev);
    // A panel's USB device, its CDC-ACM interface, and the terminal the kernel lists.
    auto plug = [&](const std::string& name, const std::string& usb, const std::string& port) {
        const auto device = sys / "devices/pci0000:00/0000:00:14.0/usb1" / usb;
        std::filesystem::create_directories(device / (usb + ":1.0/tty") / name);
        std::ofstream(device / "idVendor") << "1a86\n";
        std::ofstream(device / "idProduct") << "5722\n";
        std::ofstream(device / "serial") << "USB35INCHIPSV2\n";
        std::filesystem::create_directories(sys / "class/tty");
        std::filesystem::create_directory_symlink(device / (usb + ":1.0/tty") / name,
                                                  sys / "class/tty" / name);
        std::filesystem::create_directory_symlink(device / (usb + ":1.0"),
                                                  device / (usb + ":1.0/tty") / name / "device");
        std::filesystem::create_symlink(port, dev / name);
    };
    auto unplug = [&](const std::string& name) {
        std::filesystem::remove(sys / "class/tty" / name);
        std::filesystem::remove(dev / name);
    };
    auto first = std::make_unique<PanelEmulator>(Protocol::A);
    plug("ttyACM0", "1-1", first->port());
    std::ostringstream notices;
    PanelOutput output(
        PanelSettings{}, [&] { return FindPanelsInSysfs(sys, dev); },
        [](const std::string&) { return std::optional<PanelIdentity>(); }, OpenSerialPort, kQuick,
        &notices);
    ScreenFrame frame = PatternFrame(11);
    REQUIRE(Shows(output, *first, frame, PlacedFrame(frame, {480, 320}, 2, 64, 28)));
    CHECK(notices.str() ==
          "corvatine: the screen is shown on the protocol A panel (320 x 480) at " +
              (dev / "ttyACM0").string() + "\n");

    first->vanish();
    unplug("ttyACM0");
    ChangeDigit(frame, 50, 50, 0x2222);
    CHECK(FailureOf(output, frame)
              .starts_with("Unable to show the screen on " + (dev / "ttyACM0").string() + ": "));
    PanelEmulator second(Protocol::A);
    plug("ttyACM1", "1-2", second.port());
    const auto start = Clock::now();
    CHECK(Eventually([&] {
        try {
            output.send(frame);
        } catch (const std::runtime_error&) {
        }
        const PanelEmulator::State state = second.state();
        return state.pictures == 1 && state.pixels == PlacedFrame(frame, {480, 320}, 2, 64, 28);
    }));
    CHECK(Clock::now() - start < 3s);
    // Whole: the hello, the set-up and one picture of the whole panel.
    CHECK(second.state().bytes == 6 + 16 + 6 + 6 + 6 + 2 * 480 * 320);
}

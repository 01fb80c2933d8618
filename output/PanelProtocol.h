#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The wire protocols of the cheap USB "smart screen" panels: every number either protocol
// puts on the link lives here, with where it comes from.
//
// The facts are those of the open driver of these screens (turing-smart-screen-python,
// library/lcd/lcd_comm_rev_a.py for protocol A, lcd_comm_rev_b.py for protocol B), checked
// against the emulators in tests/output, which parse the bytes as the devices do.
namespace corvatine::panel {

enum class Protocol { A, B };

/// How the user turns the panel. Landscape is the default: the screen is wider than high.
enum class Orientation { Landscape, Portrait, ReverseLandscape, ReversePortrait };

/// What is shown when the program ends.
enum class AtExit { Off, Black, Keep };

struct Size {
    unsigned width = 0;
    unsigned height = 0;
    bool operator==(const Size&) const = default;
};

/// A rectangle of panel pixels, its size exclusive.
struct Rectangle {
    unsigned x = 0;
    unsigned y = 0;
    unsigned width = 0;
    unsigned height = 0;
    bool operator==(const Rectangle&) const = default;
};

using Bytes = std::vector<std::uint8_t>;

/// One panel as its hello answer describes it.
struct Model {
    Protocol protocol = Protocol::A;
    /// The panel's own size, held upright.
    Size portrait;
    /// Protocol B's sub-revision byte (0x01, 0x02, 0x11, 0x12); 0 for protocol A.
    std::uint8_t subRevision = 0;
};

// The USB identities the devices report (the drivers' auto_detect_com_port).
inline constexpr const char* kProtocolASerialNumber = "USB35INCHIPSV2";
inline constexpr const char* kProtocolBSerialNumber = "2017-2-25";
/// Newer units of both protocols report it, so it tells that a port is a panel, not which.
inline constexpr std::uint16_t kPanelVendorId = 0x1a86;
inline constexpr std::uint16_t kPanelProductId = 0x5722;

/// The serial settings of both (the drivers open the port at 115200 8N1 with RTS/CTS); over
/// CDC-ACM the rate is nominal.
inline constexpr unsigned kBaudRate = 115200;
/// What the units move in fact: a whole 320 × 480 picture in about 4 seconds. The wait
/// after a protocol-B picture is weighed as the bytes the link would move meanwhile.
inline constexpr unsigned kLinkBytesPerSecond = 320 * 480 * 2 / 4;

// Both drivers write a picture's pixels in pieces of the display's width × 8 bytes. That is
// how they call write, not a boundary the device can see: over USB CDC-ACM the bytes are one
// stream, which the host's driver cuts into transfers of its own (Linux's cdc-acm.c copies
// each write into buffers of 20 × the endpoint's packet size, each sent as one bulk transfer
// of 64-byte packets), and under the drivers pyserial's write (serialposix.py) already loops
// over whatever part of each piece the kernel took. So the program writes a tick's pictures
// as one stream, in as few writes as the port takes.

/// The bytes of the hello that each protocol answers (or, for the oldest protocol-A units,
/// does not).
Bytes HelloCommand(Protocol protocol);
/// How many bytes the answer to the hello has.
std::size_t HelloAnswerLength(Protocol protocol);
/// The panel an answer to HelloCommand(protocol) describes, or none when the answer does not
/// fit. An empty answer fits protocol A only: its oldest units are the 3.5-inch ones that
/// answer nothing.
std::optional<Model> ModelFromHello(Protocol protocol, std::span<const std::uint8_t> answer);

/// The panel's pixels as the program addresses them after StartCommands: protocol A turns
/// its own coordinates; protocol B knows only portrait and landscape, the reverse ones being
/// the picture turned round by the program.
Size AddressedSize(const Model& model, Orientation orientation);
/// Whether the program turns the picture half round itself (protocol B's reverse
/// orientations).
bool PictureTurnedByProgram(const Model& model, Orientation orientation);

/// What sets the panel up after its hello: orientation, then brightness (0..100, 100 the
/// brightest), and the screen on.
Bytes StartCommands(const Model& model, Orientation orientation, int brightness);

/// The brightness command alone: sent again while the screen stands still, it tells
/// whether the panel is still there and changes nothing on it.
Bytes BrightnessCommand(const Model& model, int brightness);

/// What ends the run: the screen off, or black, or nothing.
Bytes ExitCommands(const Model& model, AtExit atExit);

/// The header that starts a picture of `region` (followed by its pixels).
Bytes PictureHeader(const Model& model, const Rectangle& region);
void AppendPictureHeader(const Model& model, const Rectangle& region, Bytes& out);
/// The bytes a picture of `region` puts on the link: its header and its pixels.
std::size_t PictureBytes(const Model& model, const Rectangle& region);
/// Pixels in the picture's byte order: little-endian for A, big-endian for B.
void AppendPixels(const Model& model, std::span<const std::uint16_t> rgb565, Bytes& out);
/// What one more picture costs beside its pixels, in bytes on the link: its header, and for
/// protocol B the pause that follows it.
std::size_t PictureOverhead(const Model& model);
/// The pause after each picture: protocol B garbles pictures sent back to back (its driver
/// waits 50 ms after each).
unsigned PauseAfterPictureMs(const Model& model);

std::string ProtocolName(Protocol protocol);

} // namespace corvatine::panel

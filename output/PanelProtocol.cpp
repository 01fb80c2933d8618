#include "output/PanelProtocol.h"

#include <algorithm>
#include <array>

namespace corvatine::panel {

namespace {

// Protocol A (lcd_comm_rev_a.py, class Command).
namespace a {
constexpr std::uint8_t kToBlack = 103;
constexpr std::uint8_t kScreenOff = 108;
constexpr std::uint8_t kScreenOn = 109;
/// The level goes in the x field: 0 is the brightest, 255 the darkest.
constexpr std::uint8_t kBrightness = 110;
/// Followed by the orientation + 100, the addressed width and height big-endian, and zeros
/// up to 16 bytes.
constexpr std::uint8_t kOrientation = 121;
constexpr std::size_t kOrientationFrameBytes = 16;
constexpr std::uint8_t kOrientationBase = 100;
constexpr std::uint8_t kDraw = 197;
/// Six of it; newer units answer six bytes of their size code.
constexpr std::uint8_t kHello = 0x45;
constexpr std::size_t kCommandBytes = 6;
/// The size codes of the answer (lcd_comm_rev_a.py, SubRevision) and the panels they name.
constexpr Size kSizeOf35Inch{320, 480};
constexpr Size kSizeOf5Inch{480, 800};
constexpr Size kSizeOf7Inch{600, 1024};

/// The device's own orientation codes (lcd_comm_rev_a.py, Orientation).
std::uint8_t OrientationCode(Orientation orientation) {
    switch (orientation) {
    case Orientation::Portrait:
        return 0;
    case Orientation::ReversePortrait:
        return 1;
    case Orientation::Landscape:
        return 2;
    case Orientation::ReverseLandscape:
        return 3;
    }
    return 2;
}

/// x, y, ex, ey as four 10-bit fields packed into 5 bytes, then the command byte.
std::array<std::uint8_t, kCommandBytes> Command(std::uint8_t command, unsigned x, unsigned y,
                                                unsigned ex, unsigned ey) {
    return {static_cast<std::uint8_t>(x >> 2),
            static_cast<std::uint8_t>(((x & 3) << 6) | (y >> 4)),
            static_cast<std::uint8_t>(((y & 15) << 4) | (ex >> 6)),
            static_cast<std::uint8_t>(((ex & 63) << 2) | (ey >> 8)),
            static_cast<std::uint8_t>(ey & 255),
            command};
}

void Append(Bytes& out, const std::array<std::uint8_t, kCommandBytes>& command) {
    out.insert(out.end(), command.begin(), command.end());
}
} // namespace a

// Protocol B (lcd_comm_rev_b.py, class Command).
namespace b {
constexpr std::uint8_t kHello = 0xCA;
/// 0 portrait, 1 landscape.
constexpr std::uint8_t kOrientation = 0xCB;
/// x0, y0, x1, y1 big-endian 16-bit, inclusive.
constexpr std::uint8_t kDraw = 0xCC;
constexpr std::uint8_t kBrightness = 0xCE;
constexpr std::size_t kCommandBytes = 10;
constexpr std::size_t kParameterBytes = 8;
/// The answer: 0xCA, "HELLO", 0x0A, the sub-revision, one more byte, 0xCA.
constexpr std::uint8_t kAnswerMarker = 0x0A;
constexpr Size kSize{320, 480};
/// Sub-revisions 01 and 02 (02 with the coloured back light) know brightness only as full
/// (0) or off (1); 11 and 12 take 0..255, 255 the brightest.
constexpr std::array<std::uint8_t, 2> kOnOffRevisions{0x01, 0x02};
constexpr std::array<std::uint8_t, 2> kLevelRevisions{0x11, 0x12};
constexpr std::uint8_t kOnOffFull = 0;
constexpr std::uint8_t kOnOffOff = 1;
/// The driver sleeps this long after each picture.
constexpr unsigned kPauseAfterPictureMs = 50;

/// The command byte, 8 parameter bytes, the command byte again.
void Append(Bytes& out, std::uint8_t command,
            std::array<std::uint8_t, kParameterBytes> parameters) {
    out.push_back(command);
    out.insert(out.end(), parameters.begin(), parameters.end());
    out.push_back(command);
}

bool HasOnOffBrightness(std::uint8_t subRevision) {
    return std::ranges::find(kOnOffRevisions, subRevision) != kOnOffRevisions.end();
}

std::uint8_t BrightnessByte(std::uint8_t subRevision, int brightness) {
    if (HasOnOffBrightness(subRevision)) {
        return brightness > 0 ? kOnOffFull : kOnOffOff;
    }
    return static_cast<std::uint8_t>(brightness * 255 / 100);
}
} // namespace b

constexpr std::array<std::uint8_t, 5> kHelloText{'H', 'E', 'L', 'L', 'O'};

bool IsLandscape(Orientation orientation) {
    return orientation == Orientation::Landscape || orientation == Orientation::ReverseLandscape;
}

} // namespace

Bytes HelloCommand(Protocol protocol) {
    if (protocol == Protocol::A) {
        return Bytes(a::kCommandBytes, a::kHello);
    }
    Bytes out;
    b::Append(out, b::kHello,
              {kHelloText[0], kHelloText[1], kHelloText[2], kHelloText[3], kHelloText[4], 0, 0, 0});
    return out;
}

std::size_t HelloAnswerLength(Protocol protocol) {
    return protocol == Protocol::A ? a::kCommandBytes : b::kCommandBytes;
}

std::optional<Model> ModelFromHello(Protocol protocol, std::span<const std::uint8_t> answer) {
    if (protocol == Protocol::A) {
        if (answer.empty()) {
            return Model{Protocol::A, a::kSizeOf35Inch, 0};
        }
        if (answer.size() != a::kCommandBytes ||
            std::ranges::any_of(answer, [&](std::uint8_t byte) { return byte != answer[0]; })) {
            return std::nullopt;
        }
        switch (answer[0]) {
        case 1:
            return Model{Protocol::A, a::kSizeOf35Inch, 0};
        case 2:
            return Model{Protocol::A, a::kSizeOf5Inch, 0};
        case 3:
            return Model{Protocol::A, a::kSizeOf7Inch, 0};
        default:
            return std::nullopt;
        }
    }
    if (answer.size() != b::kCommandBytes || answer[0] != b::kHello || answer[9] != b::kHello ||
        !std::equal(kHelloText.begin(), kHelloText.end(), answer.begin() + 1) ||
        answer[6] != b::kAnswerMarker) {
        return std::nullopt;
    }
    const std::uint8_t sub = answer[7];
    if (!b::HasOnOffBrightness(sub) &&
        std::ranges::find(b::kLevelRevisions, sub) == b::kLevelRevisions.end()) {
        return std::nullopt;
    }
    return Model{Protocol::B, b::kSize, sub};
}

Size AddressedSize(const Model& model, Orientation orientation) {
    return IsLandscape(orientation) ? Size{model.portrait.height, model.portrait.width}
                                    : model.portrait;
}

bool PictureTurnedByProgram(const Model& model, Orientation orientation) {
    return model.protocol == Protocol::B && (orientation == Orientation::ReverseLandscape ||
                                             orientation == Orientation::ReversePortrait);
}

Bytes StartCommands(const Model& model, Orientation orientation, int brightness) {
    brightness = std::clamp(brightness, 0, 100);
    Bytes out;
    const Size addressed = AddressedSize(model, orientation);
    if (model.protocol == Protocol::A) {
        a::Append(out, a::Command(a::kOrientation, 0, 0, 0, 0));
        out.push_back(
            static_cast<std::uint8_t>(a::kOrientationBase + a::OrientationCode(orientation)));
        out.push_back(static_cast<std::uint8_t>(addressed.width >> 8));
        out.push_back(static_cast<std::uint8_t>(addressed.width & 255));
        out.push_back(static_cast<std::uint8_t>(addressed.height >> 8));
        out.push_back(static_cast<std::uint8_t>(addressed.height & 255));
        out.resize(a::kOrientationFrameBytes, 0);
        const Bytes level = BrightnessCommand(model, brightness);
        out.insert(out.end(), level.begin(), level.end());
        a::Append(out, a::Command(a::kScreenOn, 0, 0, 0, 0));
        return out;
    }
    b::Append(out, b::kOrientation,
              {static_cast<std::uint8_t>(IsLandscape(orientation) ? 1 : 0), 0, 0, 0, 0, 0, 0, 0});
    const Bytes level = BrightnessCommand(model, brightness);
    out.insert(out.end(), level.begin(), level.end());
    return out;
}

Bytes BrightnessCommand(const Model& model, int brightness) {
    brightness = std::clamp(brightness, 0, 100);
    Bytes out;
    if (model.protocol == Protocol::A) {
        a::Append(out, a::Command(a::kBrightness,
                                  static_cast<unsigned>(255 - brightness * 255 / 100), 0, 0, 0));
    } else {
        b::Append(out, b::kBrightness,
                  {b::BrightnessByte(model.subRevision, brightness), 0, 0, 0, 0, 0, 0, 0});
    }
    return out;
}

Bytes ExitCommands(const Model& model, AtExit atExit) {
    Bytes out;
    if (atExit == AtExit::Keep) {
        return out;
    }
    if (model.protocol == Protocol::A) {
        a::Append(out, a::Command(atExit == AtExit::Off ? a::kScreenOff : a::kToBlack, 0, 0, 0, 0));
        return out;
    }
    // Protocol B has no command for black: the caller paints it.
    if (atExit == AtExit::Off) {
        b::Append(out, b::kBrightness,
                  {b::BrightnessByte(model.subRevision, 0), 0, 0, 0, 0, 0, 0, 0});
    }
    return out;
}

Bytes PictureHeader(const Model& model, const Rectangle& region) {
    Bytes out;
    AppendPictureHeader(model, region, out);
    return out;
}

void AppendPictureHeader(const Model& model, const Rectangle& region, Bytes& out) {
    const unsigned right = region.x + region.width - 1;
    const unsigned bottom = region.y + region.height - 1;
    if (model.protocol == Protocol::A) {
        a::Append(out, a::Command(a::kDraw, region.x, region.y, right, bottom));
        return;
    }
    auto high = [](unsigned value) { return static_cast<std::uint8_t>(value >> 8); };
    auto low = [](unsigned value) { return static_cast<std::uint8_t>(value & 255); };
    b::Append(out, b::kDraw,
              {high(region.x), low(region.x), high(region.y), low(region.y), high(right),
               low(right), high(bottom), low(bottom)});
}

std::size_t PictureBytes(const Model& model, const Rectangle& region) {
    return (model.protocol == Protocol::A ? a::kCommandBytes : b::kCommandBytes) +
           std::size_t{2} * region.width * region.height;
}

void AppendPixels(const Model& model, std::span<const std::uint16_t> rgb565, Bytes& out) {
    const std::size_t at = out.size();
    out.resize(at + 2 * rgb565.size());
    // The first byte of each pair is the low one for A, the high one for B.
    const unsigned firstShift = model.protocol == Protocol::A ? 0 : 8;
    const unsigned secondShift = 8 - firstShift;
    std::uint8_t* bytes = out.data() + at;
    for (const std::uint16_t pixel : rgb565) {
        *bytes++ = static_cast<std::uint8_t>(pixel >> firstShift);
        *bytes++ = static_cast<std::uint8_t>(pixel >> secondShift);
    }
}

std::size_t PictureOverhead(const Model& model) {
    if (model.protocol == Protocol::A) {
        return a::kCommandBytes;
    }
    return b::kCommandBytes + kLinkBytesPerSecond * b::kPauseAfterPictureMs / 1000;
}

unsigned PauseAfterPictureMs(const Model& model) {
    return model.protocol == Protocol::B ? b::kPauseAfterPictureMs : 0;
}

std::string ProtocolName(Protocol protocol) {
    return protocol == Protocol::A ? "protocol A" : "protocol B";
}

} // namespace corvatine::panel

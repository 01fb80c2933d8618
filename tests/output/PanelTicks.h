#pragma once

#include "output/PanelProtocol.h"
#include "shared/Frame.h"

#include "PanelPixels.h"

#include <vector>

// The ticks the panel benchmarks send: the clock, 4 and 30 changing readings, a change of
// picture (LOGO), as frames that change where the screen would.
namespace corvatine::testing {

enum Scenario { kClock, kFourReadings, kThirtyReadings, kLogo };

/// Graph mode's lines: 13 pixels apart from the top; a reading's changing digits are the
/// last two of its line, 14 × 11 pixels. Of 30 readings the 10 lines that fit on the
/// screen are drawn.
constexpr unsigned kLineSpacing = 13;
constexpr unsigned kDigitsWidth = 14;
constexpr unsigned kDigitsHeight = 11;
constexpr unsigned kVisibleLines = kScreenHeight / kLineSpacing;
/// The clock's seconds: two digits 2 × 20 × 34 pixels at the bottom right.
constexpr panel::Rectangle kClockSeconds{120, 90, 40, 34};

/// A picture behind the text: smooth, as the start pictures are.
inline ScreenFrame Background(unsigned seed) {
    ScreenFrame frame;
    for (unsigned y = 0; y < kScreenHeight; ++y) {
        for (unsigned x = 0; x < kScreenWidth; ++x) {
            SetFramePixel(frame, x, y,
                          Rgb565((x + seed * 40) & 255, (y * 2 + seed * 10) & 255, 90));
        }
    }
    return frame;
}

inline void Paint(ScreenFrame& frame, const panel::Rectangle& area, unsigned tick) {
    for (unsigned y = area.y; y < area.y + area.height; ++y) {
        for (unsigned x = area.x; x < area.x + area.width; ++x) {
            // Strokes of a digit: some pixels of the box change, not all.
            if (((x * 7 + y * 3 + tick * 5) % 4) == 0) {
                SetFramePixel(frame, x, y, Rgb565(0, 255, 0));
            }
        }
    }
}

/// The boxes a tick of the scenario changes, in frame pixels, and the line boxes they lie in.
struct Tick {
    std::vector<panel::Rectangle> changed;
    std::vector<panel::Rectangle> lines;
    bool wholePicture = false;
};

inline Tick TickOf(Scenario scenario) {
    Tick tick;
    auto reading = [&](unsigned line) {
        const unsigned y = 2 + line * kLineSpacing;
        tick.changed.push_back({60, y, kDigitsWidth, kDigitsHeight});
        tick.lines.push_back({0, y - 1, kScreenWidth, kLineSpacing});
    };
    switch (scenario) {
    case kClock:
        tick.changed.push_back(kClockSeconds);
        tick.lines.push_back({0, kClockSeconds.y, kScreenWidth, kClockSeconds.height});
        break;
    case kFourReadings:
        for (unsigned line : {0u, 2u, 5u, 7u}) {
            reading(line);
        }
        break;
    case kThirtyReadings:
        for (unsigned line = 0; line < kVisibleLines; ++line) {
            reading(line);
        }
        break;
    case kLogo:
        tick.wholePicture = true;
        tick.changed.push_back({0, 0, kScreenWidth, kScreenHeight});
        tick.lines.push_back({0, 0, kScreenWidth, kScreenHeight});
        break;
    }
    return tick;
}

} // namespace corvatine::testing

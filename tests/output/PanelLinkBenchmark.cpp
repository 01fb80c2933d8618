// What a tick costs a USB panel: bytes on the link and CPU to work them out, for the clock,
// 4 and 30 changing readings and a change of picture (LOGO), sent as the changed rectangles,
// as whole frames, and as the whole boxes of the lines that changed (what the open Python
// driver does), at the scale of each orientation. The frame file's tick beside them.

#include "output/FrameOutput.h"
#include "output/PanelCanvas.h"
#include "output/PanelProtocol.h"

#include "../TemporaryDirectory.h"
#include "PanelPixels.h"

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace corvatine;
using namespace corvatine::panel;
using corvatine::testing::SetFramePixel;

namespace {

enum Scenario { kClock, kFourReadings, kThirtyReadings, kLogo };
enum Sender { kChangedRectangles, kWholeFrames, kLineBoxes };

/// Graph mode's lines: 13 pixels apart from the top; a reading's changing digits are the
/// last two of its line, 14 × 11 pixels. Of 30 readings the 10 lines that fit on the
/// screen are drawn.
constexpr unsigned kLineSpacing = 13;
constexpr unsigned kDigitsWidth = 14;
constexpr unsigned kDigitsHeight = 11;
constexpr unsigned kVisibleLines = kScreenHeight / kLineSpacing;
/// The clock's seconds: two digits 2 × 20 × 34 pixels at the bottom right.
constexpr Rectangle kClockSeconds{120, 90, 40, 34};

/// A picture behind the text: smooth, as the start pictures are.
ScreenFrame Background(unsigned seed) {
    ScreenFrame frame;
    for (unsigned y = 0; y < kScreenHeight; ++y) {
        for (unsigned x = 0; x < kScreenWidth; ++x) {
            SetFramePixel(frame, x, y,
                          Rgb565((x + seed * 40) & 255, (y * 2 + seed * 10) & 255, 90));
        }
    }
    return frame;
}

void Paint(ScreenFrame& frame, const Rectangle& area, unsigned tick) {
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
    std::vector<Rectangle> changed;
    std::vector<Rectangle> lines;
    bool wholePicture = false;
};

Tick TickOf(Scenario scenario) {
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

/// A rectangle of frame pixels as the panel's pixels.
Rectangle OnPanel(const Rectangle& r, const Placement& placement) {
    return {placement.area.x + r.x * placement.scale, placement.area.y + r.y * placement.scale,
            r.width * placement.scale, r.height * placement.scale};
}

void Encode(const Model& model, const PanelCanvas& canvas, const Rectangle& region, Bytes& out) {
    const Bytes header = PictureHeader(model, region);
    out.insert(out.end(), header.begin(), header.end());
    for (unsigned y = region.y; y < region.y + region.height; ++y) {
        for (unsigned x = region.x; x < region.x + region.width; ++x) {
            AppendPixel(model, canvas.wanted(x, y), out);
        }
    }
}

void PanelTick(benchmark::State& state) {
    const auto scenario = static_cast<Scenario>(state.range(0));
    const auto sender = static_cast<Sender>(state.range(1));
    const bool landscape = state.range(2) == 1;
    const Model model{state.range(3) == 0 ? Protocol::A : Protocol::B, {320, 480}, 0x11};
    const Size size = landscape ? Size{480, 320} : Size{320, 480};
    PanelCanvas canvas(size, false);
    const Tick tick = TickOf(scenario);
    ScreenFrame frames[2] = {Background(0), Background(tick.wholePicture ? 1 : 0)};
    // The panel shows the first frame; ticks change it in turn.
    canvas.draw(frames[0]);
    canvas.shown({0, 0, size.width, size.height});
    Bytes bytes;
    std::size_t pictures = 0;
    std::size_t ticks = 0;
    std::size_t totalBytes = 0;
    unsigned count = 0;
    for (auto _ : state) {
        ScreenFrame& frame = frames[++count % 2];
        if (!tick.wholePicture) {
            for (const Rectangle& r : tick.changed) {
                Paint(frame, r, count);
            }
        }
        canvas.draw(frame);
        bytes.clear();
        std::vector<Rectangle> regions;
        if (sender == kChangedRectangles) {
            regions = canvas.changes(PictureOverhead(model));
        } else if (sender == kWholeFrames) {
            regions = {{0, 0, size.width, size.height}};
        } else {
            for (const Rectangle& line : tick.lines) {
                regions.push_back(OnPanel(line, canvas.placement()));
            }
        }
        for (const Rectangle& region : regions) {
            Encode(model, canvas, region, bytes);
            canvas.shown(region);
        }
        benchmark::DoNotOptimize(bytes.data());
        pictures += regions.size();
        totalBytes += bytes.size();
        ++ticks;
    }
    const double perTick = static_cast<double>(totalBytes) / static_cast<double>(ticks);
    const double picturesPerTick = static_cast<double>(pictures) / static_cast<double>(ticks);
    state.counters["bytes"] = perTick;
    state.counters["pictures"] = picturesPerTick;
    state.counters["frame_pct"] = 100.0 * perTick / (6.0 + 2.0 * size.width * size.height);
    // On a link of 1 MB/s, with protocol B's pause after each picture.
    state.counters["ms_1MBps"] = perTick / 1000.0 + picturesPerTick * PauseAfterPictureMs(model);
}

/// The frame file's tick, for the CPU a tick may cost.
void FrameFileTick(benchmark::State& state) {
    const corvatine::testing::TemporaryDirectory directory;
    FrameFileOutput output(directory.path() / "screen.raw");
    ScreenFrame frame = Background(0);
    unsigned count = 0;
    for (auto _ : state) {
        Paint(frame, {60, 2, kDigitsWidth, kDigitsHeight}, ++count);
        output.send(frame);
    }
}

void Cases(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"scenario", "sender", "landscape", "protocol"});
    for (const int scenario : {kClock, kFourReadings, kThirtyReadings, kLogo}) {
        for (const int sender : {kChangedRectangles, kWholeFrames, kLineBoxes}) {
            for (const int landscape : {1, 0}) {
                benchmark->Args({scenario, sender, landscape, 0});
            }
        }
        benchmark->Args({scenario, kChangedRectangles, 1, 1});
    }
}

} // namespace

BENCHMARK(PanelTick)->Apply(Cases)->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameFileTick)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

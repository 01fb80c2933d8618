// What a tick costs a USB panel: bytes on the link and CPU to work them out, for the clock,
// 4 and 30 changing readings and a change of picture (LOGO), sent as the changed rectangles,
// as whole frames, and as the whole boxes of the lines that changed (what the open Python
// driver does), at the scale of each orientation. The frame file's tick beside them.

#include "output/FrameOutput.h"
#include "output/PanelCanvas.h"
#include "output/PanelProtocol.h"

#include "../TemporaryDirectory.h"
#include "PanelTicks.h"

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace corvatine;
using namespace corvatine::panel;
using namespace corvatine::testing;

namespace {

enum Sender { kChangedRectangles, kWholeFrames, kLineBoxes };

/// A rectangle of frame pixels as the panel's pixels.
Rectangle OnPanel(const Rectangle& r, const Placement& placement) {
    return {placement.area.x + r.x * placement.scale, placement.area.y + r.y * placement.scale,
            r.width * placement.scale, r.height * placement.scale};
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
            canvas.appendPicture(model, region, bytes);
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

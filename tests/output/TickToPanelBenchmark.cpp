// The time from a tick's frame handed to the panel output to the panel showing it, on a link
// of 1 MB/s: the real output against an emulated panel whose end of the pseudo-terminal takes
// a megabyte a second, for the clock, 4 and 30 changing readings and a change of picture
// (LOGO), with each protocol, at the scale of each orientation.

#include "output/PanelCanvas.h"
#include "output/PanelOutput.h"

#include "PanelEmulator.h"
#include "PanelPixels.h"
#include "PanelTicks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace corvatine;
using namespace corvatine::panel;
using namespace corvatine::testing;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kLinkBytesPerSecondMeasured = 1'000'000;

void TickToPanel(benchmark::State& state) {
    const auto scenario = static_cast<Scenario>(state.range(0));
    const bool landscape = state.range(1) == 1;
    const Protocol protocol = state.range(2) == 0 ? Protocol::A : Protocol::B;
    const Orientation orientation = landscape ? Orientation::Landscape : Orientation::Portrait;
    const Size size = landscape ? Size{480, 320} : Size{320, 480};
    const Placement placement = PlaceScreen(size);
    const auto shown = [&](const ScreenFrame& frame) {
        return PlacedFrame(frame, size, placement.scale, placement.area.x, placement.area.y);
    };

    // Until the sender is done, protocol B's pause after its last picture included.
    const auto settle = [&] {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(5 + PauseAfterPictureMs(Model{protocol, {320, 480}, 0x11})));
    };

    PanelEmulator panel(protocol);
    PanelOutput output(
        PanelSettings{panel.port(), protocol, orientation, 100, AtExit::Keep},
        [] { return std::vector<FoundPanel>(); },
        [](const std::string&) { return std::optional<PanelIdentity>(); });
    const Tick tick = TickOf(scenario);
    ScreenFrame frames[2] = {Background(0), Background(tick.wholePicture ? 1 : 0)};
    // The whole first picture at full speed, every byte of it taken (the border below the
    // screen is black before its bytes come); the ticks on the paced link.
    output.send(frames[0]);
    if (!panel.waitForPixels(shown(frames[0]), 10s)) {
        state.SkipWithError("the panel never showed the first frame");
        return;
    }
    // Twice in a row: the sender may be between two writes.
    const auto deadline = Clock::now() + 10s;
    for (unsigned quiet = 0; quiet < 2;) {
        if (Clock::now() > deadline) {
            state.SkipWithError("the panel never took the whole first frame");
            return;
        }
        std::this_thread::sleep_for(20ms);
        quiet = panel.state().bytes == output.bytesSent() ? quiet + 1 : 0;
    }
    settle();
    panel.pace(kLinkBytesPerSecondMeasured);
    const std::size_t bytesBefore = output.bytesSent();
    unsigned count = 0;
    double slowest = 0;
    for (auto _ : state) {
        ScreenFrame& frame = frames[++count % 2];
        if (!tick.wholePicture) {
            for (const Rectangle& r : tick.changed) {
                Paint(frame, r, count);
            }
        }
        const std::vector<std::uint16_t> expected = shown(frame);
        const Clock::time_point start = Clock::now();
        output.send(frame);
        if (!panel.waitForPixels(expected, 5s)) {
            state.SkipWithError("the panel never showed the tick");
            break;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        slowest = std::max(slowest, seconds);
        settle();
    }
    state.counters["bytes"] =
        static_cast<double>(output.bytesSent() - bytesBefore) / static_cast<double>(count);
    state.counters["slowest_ms"] = slowest * 1000;
}

void Cases(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"scenario", "landscape", "protocol"});
    for (const int scenario : {kClock, kFourReadings, kThirtyReadings, kLogo}) {
        for (const int protocol : {0, 1}) {
            for (const int landscape : {1, 0}) {
                benchmark->Args({scenario, landscape, protocol});
            }
        }
    }
}

} // namespace

// A few ticks each keep the whole run to seconds: the times vary by about a millisecond, the
// step in which the emulated link takes bytes.
BENCHMARK(TickToPanel)->Apply(Cases)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

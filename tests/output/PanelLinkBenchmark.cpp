// What a tick costs a USB panel: bytes on the link and CPU to work them out, for the clock,
// 4 and 30 changing readings and a change of picture (LOGO), sent as the changed rectangles,
// as whole frames, and as the whole boxes of the lines that changed (what the open Python
// driver does), at the scale of each orientation. Then the CPU of the whole panel output, its
// threads and its writes into a pseudo-terminal included, beside the frame file's tick.

#include "output/FrameOutput.h"
#include "output/PanelCanvas.h"
#include "output/PanelOutput.h"
#include "output/PanelProtocol.h"

#include "../TemporaryDirectory.h"
#include "PanelTicks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvatine;
using namespace corvatine::panel;
using namespace corvatine::testing;
using namespace std::chrono_literals;

namespace {

/// A pseudo-terminal whose other end a child process reads and throws away, as fast as it
/// comes: a panel whose reading costs this process nothing.
class DrainedTerminal {
public:
    DrainedTerminal() {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        port_ = ::ptsname(master);
        child_ = ::fork();
        if (child_ == 0) {
            char bytes[65536];
            while (::read(master, bytes, sizeof bytes) > 0 || errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(master);
    }
    ~DrainedTerminal() {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    DrainedTerminal(const DrainedTerminal&) = delete;
    DrainedTerminal& operator=(const DrainedTerminal&) = delete;
    const std::string& port() const { return port_; }

private:
    std::string port_;
    pid_t child_ = -1;
};

/// Reads 96 MB, as the rest of a second does to the processor's caches between two ticks.
void SweepCaches() {
    static std::vector<unsigned char> sweep(96 << 20);
    for (std::size_t i = 0; i < sweep.size(); i += 64) {
        ++sweep[i];
    }
    benchmark::ClobberMemory();
}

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

/// A tick's end: time for another thread to do its share, counted as the process's CPU;
/// `cold`, then the caches swept, not counted.
void EndTick(benchmark::State& state, bool cold) {
    std::this_thread::sleep_for(2ms);
    if (cold) {
        state.PauseTiming();
        SweepCaches();
        state.ResumeTiming();
    }
}

/// The CPU the program spends on a tick for the panel: the whole output, every thread of it,
/// against a panel of 480 × 320 (protocol A) on a pseudo-terminal. `/1`: cold caches.
void PanelOutputTick(benchmark::State& state) {
    const Tick tick = TickOf(static_cast<Scenario>(state.range(0)));
    const bool cold = state.range(1) == 1;
    const DrainedTerminal terminal;
    PanelOutput output(
        PanelSettings{terminal.port(), Protocol::A, Orientation::Landscape, 100, AtExit::Keep},
        [] { return std::vector<FoundPanel>(); },
        [](const std::string&) { return std::optional<PanelIdentity>(); });
    ScreenFrame frames[2] = {Background(0), Background(tick.wholePicture ? 1 : 0)};
    // Connected (the hello waits for the answer this panel never gives), then the first
    // frame, whole.
    for (const auto deadline = std::chrono::steady_clock::now() + 5s;
         output.framesTaken() == 0 && std::chrono::steady_clock::now() < deadline;) {
        output.send(frames[0]);
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(50ms);
    const std::size_t bytesBefore = output.bytesSent();
    unsigned count = 0;
    for (auto _ : state) {
        ScreenFrame& frame = frames[++count % 2];
        if (!tick.wholePicture) {
            for (const Rectangle& r : tick.changed) {
                Paint(frame, r, count);
            }
        }
        output.send(frame);
        EndTick(state, cold);
    }
    state.counters["bytes"] =
        static_cast<double>(output.bytesSent() - bytesBefore) / static_cast<double>(count);
}

/// The frame file's tick, for the CPU a tick may cost. `/1`: cold caches.
void FrameFileTick(benchmark::State& state) {
    const bool cold = state.range(0) == 1;
    const corvatine::testing::TemporaryDirectory directory;
    FrameFileOutput output(directory.path() / "screen.raw");
    ScreenFrame frame = Background(0);
    unsigned count = 0;
    for (auto _ : state) {
        Paint(frame, {60, 2, kDigitsWidth, kDigitsHeight}, ++count);
        output.send(frame);
        EndTick(state, cold);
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
// The process's CPU, a fixed number of ticks: each waits a little for other threads.
BENCHMARK(PanelOutputTick)
    ->ArgNames({"scenario", "cold"})
    ->ArgsProduct({{kClock, kFourReadings, kThirtyReadings}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameFileTick)
    ->ArgName("cold")
    ->Arg(0)
    ->Arg(1)
    ->MeasureProcessCPUTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

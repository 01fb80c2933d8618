// The frame drawn for a framebuffer once a second: the common small panel (averaged down),
// the frame's own size, and a larger panel (doubled).

#include "output/Framebuffer.h"

#include <benchmark/benchmark.h>

using namespace corvatine;

namespace {

void PanelRender(benchmark::State& state) {
    PanelLayout layout;
    layout.width = static_cast<unsigned>(state.range(0));
    layout.height = static_cast<unsigned>(state.range(1));
    layout.bytesPerPixel = static_cast<unsigned>(state.range(2)) / 8;
    layout.lineLength = layout.width * layout.bytesPerPixel;
    if (layout.bytesPerPixel == 2) {
        layout.red = {11, 5};
        layout.green = {5, 6};
        layout.blue = {0, 5};
    } else {
        layout.red = {16, 8};
        layout.green = {8, 8};
        layout.blue = {0, 8};
    }
    PanelPicture picture(layout);
    ScreenFrame frame;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<std::uint8_t>(i * 31);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(picture.render(frame).data());
    }
}

} // namespace

BENCHMARK(PanelRender)
    ->Args({160, 128, 16})
    ->Args({176, 132, 16})
    ->Args({480, 320, 32})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

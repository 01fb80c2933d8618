// The once-a-second work of graph mode: one tick with 4 and with 30 readings (about seven
// lines fit on the screen), on a picture the size of the screen and on a large photo of which
// only the top-left corner is ever seen; and the frame taken at its end, alone.

#include "FormFixture.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace corvatine;
using namespace corvatine::testing;

namespace {

std::vector<Reading> Readings(int count, int tick = 0) {
    std::vector<Reading> readings;
    const char* kinds[] = {"VTEMP", "VFAN", "VVOLT", "VCPU", "VPWR"};
    for (int i = 0; i < count; ++i) {
        readings.emplace_back(QStringLiteral("%1%2Sensor%3").arg(kinds[i % 5]).arg(i % 10).arg(i),
                              QString::number(20 + i * 3.7 + tick * 0.1, 'f', 1));
    }
    return readings;
}

void GraphTick(benchmark::State& state) {
    FormFixture fixture;
    fixture.writeReadings(Readings(static_cast<int>(state.range(2))));
    const QSize size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    fixture.writePicture("back1.jpg", size, QColor(20, 30, 90));
    TscrForm& form = fixture.start();
    form.Timer2Timer();
    for (auto _ : state) {
        form.Timer2Timer();
        benchmark::DoNotOptimize(scrUnit::Frame.data());
    }
    state.SetLabel(QStringLiteral("%1x%2, %3 readings")
                       .arg(size.width())
                       .arg(size.height())
                       .arg(state.range(2))
                       .toStdString());
}

// Every reading changes from one tick to the next, as the other program rewrites its file:
// the file is read again and every line laid out anew.
void GraphTickChangingReadings(benchmark::State& state) {
    FormFixture fixture;
    fixture.writeReadings(Readings(30));
    fixture.writePicture("back1.jpg", {176, 132}, QColor(20, 30, 90));
    TscrForm& form = fixture.start();
    int tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.writeReadings(Readings(30, ++tick));
        state.ResumeTiming();
        form.Timer2Timer();
        benchmark::DoNotOptimize(scrUnit::Frame.data());
    }
}

// The frame of a screen-sized picture in the screen's own format, as a tick takes it.
void FrameOfTheScreen(benchmark::State& state) {
    QImage screen(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            screen.setPixel(x, y, qRgb(x, y, (x * y) % 256));
        }
    }
    ScreenFrame frame{};
    for (auto _ : state) {
        GrabFrame(screen, frame);
        benchmark::DoNotOptimize(frame.data());
    }
}

} // namespace

BENCHMARK(GraphTick)
    ->Args({176, 132, 4})
    ->Args({176, 132, 30})
    ->Args({4000, 3000, 30})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(GraphTickChangingReadings)->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameOfTheScreen)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

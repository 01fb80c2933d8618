// The once-a-second work of graph mode: one tick with 30 readings, on a picture the size
// of the screen and on a large photo of which only the top-left corner is ever seen.

#include "FormFixture.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace corvatine;
using namespace corvatine::testing;

namespace {

std::vector<Reading> ThirtyReadings(int tick = 0) {
    std::vector<Reading> readings;
    const char* kinds[] = {"VTEMP", "VFAN", "VVOLT", "VCPU", "VPWR"};
    for (int i = 0; i < 30; ++i) {
        readings.emplace_back(QStringLiteral("%1%2Sensor%3").arg(kinds[i % 5]).arg(i % 10).arg(i),
                              QString::number(20 + i * 3.7 + tick * 0.1, 'f', 1));
    }
    return readings;
}

void GraphTick(benchmark::State& state) {
    FormFixture fixture;
    fixture.writeReadings(ThirtyReadings());
    const QSize size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    fixture.writePicture("back1.jpg", size, QColor(20, 30, 90));
    TscrForm& form = fixture.start();
    form.Timer2Timer();
    for (auto _ : state) {
        form.Timer2Timer();
        benchmark::DoNotOptimize(scrUnit::Frame.data());
    }
    state.SetLabel(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
}

// Every reading changes from one tick to the next, as the other program rewrites its file:
// the file is read again and every line laid out anew.
void GraphTickChangingReadings(benchmark::State& state) {
    FormFixture fixture;
    fixture.writeReadings(ThirtyReadings());
    fixture.writePicture("back1.jpg", {176, 132}, QColor(20, 30, 90));
    TscrForm& form = fixture.start();
    int tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.writeReadings(ThirtyReadings(++tick));
        state.ResumeTiming();
        form.Timer2Timer();
        benchmark::DoNotOptimize(scrUnit::Frame.data());
    }
}

// The same tick with its frame sent to a frame file, as a user with a small display has it.
void GraphTickToFrameFile(benchmark::State& state) {
    FormFixture fixture;
    fixture.writeReadings(ThirtyReadings());
    fixture.writePicture("back1.jpg", {176, 132}, QColor(20, 30, 90));
    FormSeams seams = fixture.seams();
    const std::filesystem::path frameFile = fixture.path("screen.raw").toStdString();
    seams.openFrameOutput = [frameFile](const std::string&) {
        return std::make_shared<FrameFileOutput>(frameFile);
    };
    fixture.form = std::make_unique<TscrForm>(seams);
    TscrForm& form = *fixture.form;
    form.Timer2Timer();
    for (auto _ : state) {
        form.Timer2Timer();
    }
    if (!fixture.errors->shown.isEmpty() || !std::filesystem::exists(frameFile)) {
        state.SkipWithError("the frame file was not written");
    }
}

} // namespace

BENCHMARK(GraphTick)->Args({176, 132})->Args({4000, 3000})->Unit(benchmark::kMicrosecond);
BENCHMARK(GraphTickChangingReadings)->Unit(benchmark::kMicrosecond);
BENCHMARK(GraphTickToFrameFile)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

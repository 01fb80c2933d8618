// One tick of each display with a single reading of 10 MB beside an ordinary one: only
// what fits on the screen is laid out, so the cost is that of copying the reading.

#include "FormFixture.h"

#include <QApplication>
#include <QRadioButton>

#include <benchmark/benchmark.h>

using namespace corvatine;
using namespace corvatine::testing;

namespace {

void HugeReadingTick(benchmark::State& state) {
    const bool textMode = state.range(0) != 0;
    FormFixture fixture;
    fixture.writeHive("Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_CURRENT_USER\\Software\\Lavalys\\EVEREST\\SensorValues]\r\n"
                      "\"VTEMP1CPU\"=\"" +
                      QByteArray(10 * 1024 * 1024, 'A') + "\"\r\n\"VFAN1CPU\"=\"2100\"\r\n");
    fixture.writePicture("back1.jpg", {176, 132}, QColor(20, 30, 90));
    qt::MainWindow& form = fixture.start();
    if (textMode) {
        form.TXTRButton->setChecked(true);
    }
    for (auto _ : state) {
        textMode ? form.form.Timer1Timer() : form.form.Timer2Timer();
        benchmark::DoNotOptimize(form.form.Frame.data());
    }
    state.SetLabel(textMode ? "text mode" : "graph mode");
}

} // namespace

BENCHMARK(HugeReadingTick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The once-a-second work of graph mode: one tick with 4 and with 30 readings (about seven
// lines fit on the screen), on a picture the size of the screen and on a large photo of which
// only the top-left corner is ever seen; and the frame taken at its end, alone.

#include "FormFixture.h"
#include "sensors/LiveSensors.h"

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <iostream>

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

// The same tick with its frame sent to a frame file, as a user with a small display has it.
void GraphTickToFrameFile(benchmark::State& state) {
    FormFixture fixture;
    fixture.writeReadings(Readings(30));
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

/// A machine's /sys and /proc with 30 hardware-monitor inputs: a processor with eight
/// temperatures, a board chip with fans, voltages and temperatures. On tmpfs where there is
/// one, as sysfs lives in memory too.
class LiveTree {
public:
    LiveTree() {
        const std::filesystem::path shm = "/dev/shm";
        root_ =
            (std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path()) /
            ("corvatine-bench-" + std::to_string(QCoreApplication::applicationPid()));
        const auto cpu = root_ / "sys/class/hwmon/hwmon0";
        write(cpu / "name", "coretemp");
        write(cpu / "temp1_label", "Package id 0");
        write(cpu / "temp1_input", "41000");
        for (int core = 0; core < 7; ++core) {
            write(cpu / ("temp" + std::to_string(core + 2) + "_label"),
                  "Core " + std::to_string(core));
            write(cpu / ("temp" + std::to_string(core + 2) + "_input"),
                  std::to_string(38000 + core * 1000));
        }
        const auto board = root_ / "sys/class/hwmon/hwmon1";
        write(board / "name", "nct6798");
        for (int fan = 1; fan <= 7; ++fan) {
            write(board / ("fan" + std::to_string(fan) + "_input"),
                  std::to_string(800 + fan * 150));
        }
        for (int in = 0; in < 10; ++in) {
            write(board / ("in" + std::to_string(in) + "_input"), std::to_string(1000 + in * 233));
        }
        for (int temp = 1; temp <= 5; ++temp) {
            write(board / ("temp" + std::to_string(temp) + "_label"),
                  "AUXTIN" + std::to_string(temp));
            write(board / ("temp" + std::to_string(temp) + "_input"),
                  std::to_string(30000 + temp * 500));
        }
        write(root_ / "proc/stat", "cpu  84710 312 22150 1893422 4120 0 1190 0 0 0");
        write(root_ / "proc/meminfo", "MemTotal: 16318412 kB\nMemAvailable: 12238809 kB");
    }
    ~LiveTree() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    LiveTree(const LiveTree&) = delete;
    LiveTree& operator=(const LiveTree&) = delete;
    const std::filesystem::path& root() const { return root_; }

private:
    static void write(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text << '\n';
    }
    std::filesystem::path root_;
};

// The machine's own readings, taken on their own thread: every tick picks up the latest texts.
void GraphTickLiveReadings(benchmark::State& state) {
    const LiveTree tree;
    FormFixture fixture;
    fixture.writePicture("back1.jpg", {176, 132}, QColor(20, 30, 90));
    FormSeams seams = fixture.seams();
    seams.openRegistry = [&tree] {
        return std::make_unique<LiveSensorRegistry>(std::make_shared<LiveSensors>(nullptr, tree.root()),
                                                    std::nullopt, std::cerr);
    };
    fixture.form = std::make_unique<TscrForm>(seams);
    TscrForm& form = *fixture.form;
    form.Timer2Timer();
    for (auto _ : state) {
        form.Timer2Timer();
        benchmark::DoNotOptimize(scrUnit::Frame.data());
    }
    state.SetLabel(std::to_string(scrUnit::SensorNames->size() / 2) + " readings");
}

} // namespace

BENCHMARK(GraphTick)
    ->Args({176, 132, 4})
    ->Args({176, 132, 30})
    ->Args({4000, 3000, 30})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(GraphTickChangingReadings)->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameOfTheScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(GraphTickToFrameFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(GraphTickLiveReadings)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

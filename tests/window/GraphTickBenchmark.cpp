// The once-a-second work of graph mode as the running program does it: readings that change
// at every tick, as a real feed's do, no frame unless an output takes frames, and the repaint
// of the window included. Each tick is measured warm (run back to back, everything in the
// processor's caches) and cold (the caches swept first, as they are after the second the
// program sleeps between two ticks). The floor is the least a tick can do, measured part by
// part, cold: read the sensor files, put back one screenful of background, draw the lines
// from the text cache, repaint the screen in a bare window. The summary at the end sets the
// cold tick against the sum of those parts.

#include "FormFixture.h"
#include "qt/ImageFrame.h"
#include "qt/ScreenText.h"
#include "qt/TextLines.h"
#include "sensors/LiveSensors.h"
#include "sensors/SensorFeed.h"

#include <QApplication>
#include <QPainter>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include <benchmark/benchmark.h>

using namespace corvatine;
using namespace corvatine::testing;

namespace {

constexpr int kColdTicks = 100;
/// Ticks run before the measuring, as a minute of a running program: the characters and
/// pairs a feed's values hold are then known, as they are in the program measured whole.
constexpr int kFirstMinute = 60;

/// Replaces what the processor's caches hold by reading a few times their size. Read, not
/// written: lines left dirty would be written back to memory during the measured tick, a cost
/// of the sweep and not of the tick.
void SweepCaches() {
    static const std::vector<char> sweep(96 * 1024 * 1024, 1);
    unsigned sum = 0;
    for (std::size_t i = 0; i < sweep.size(); i += 64) {
        sum += static_cast<unsigned char>(sweep[i]);
    }
    benchmark::DoNotOptimize(sum);
}

/// Runs `part` once per iteration, after a sweep of the caches when `cold`; only the part
/// itself is timed (wall-clock, which is the process's CPU time here: nothing waits). The
/// benchmark's own pause and resume cost more than a cold part, so they are not used.
template <typename Part, typename Between>
void TimeEach(benchmark::State& state, bool cold, Between between, Part part) {
    for (auto _ : state) {
        between();
        if (cold) {
            SweepCaches();
        }
        const auto start = std::chrono::steady_clock::now();
        part();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

bool IsCold(const benchmark::State& state) { return state.range(0) != 0; }

/// One tick of the window and the repaint it asks for.
void TickAndRepaint(qt::MainWindow& form) {
    form.form.Timer2Timer();
    QCoreApplication::processEvents();
}

std::vector<Reading> Readings(int count, int tick) {
    std::vector<Reading> readings;
    const char* kinds[] = {"VTEMP", "VFAN", "VVOLT", "VCPU", "VPWR"};
    for (int i = 0; i < count; ++i) {
        readings.emplace_back(QStringLiteral("%1%2Sensor%3").arg(kinds[i % 5]).arg(i % 10).arg(i),
                              QString::number(20 + i * 3.7 + (tick * (i + 1)) % 17 * 0.1, 'f', 1));
    }
    return readings;
}

/// A window as the program starts it, shown, with nothing taking frames unless asked.
std::unique_ptr<qt::MainWindow> StartWindow(FormSeams seams, bool shown = true) {
    auto form = std::make_unique<qt::MainWindow>(std::move(seams));
    if (shown) {
        form->show();
        QCoreApplication::processEvents();
    }
    return form;
}

FormSeams WithoutFrames(FormSeams seams) {
    seams.sources.openFrameOutput = nullptr;
    return seams;
}

/// Ticks of readings from the hive file, every one of them new at every tick, as the
/// publishing program rewrites its file, with the settings file `settings`. Returns the screen
/// the last tick left.
QImage TimeHiveTicks(benchmark::State& state, int readings, QSize size,
                     const QByteArray& settings) {
    FormFixture fixture;
    fixture.writeSettings(settings);
    fixture.writeReadings(Readings(readings, 0));
    fixture.writePicture("back1.jpg", size, QColor(20, 30, 90));
    fixture.form = StartWindow(WithoutFrames(fixture.seams()));
    qt::MainWindow& form = *fixture.form;
    int tick = 0;
    for (; tick < kFirstMinute; ++tick) {
        fixture.writeReadings(Readings(readings, tick));
        TickAndRepaint(form);
    }
    TimeEach(
        state, IsCold(state), [&] { fixture.writeReadings(Readings(readings, ++tick)); },
        [&] { TickAndRepaint(form); });
    return form.Image1->bitmap().copy();
}

// Readings from the hive file.
void GraphTickHive(benchmark::State& state) {
    const int readings = static_cast<int>(state.range(1));
    const QSize size(static_cast<int>(state.range(2)), static_cast<int>(state.range(3)));
    TimeHiveTicks(state, readings, size, {});
    state.SetLabel(QStringLiteral("%1 readings, %2x%3%4")
                       .arg(readings)
                       .arg(size.width())
                       .arg(size.height())
                       .arg(IsCold(state) ? ", cold" : "")
                       .toStdString());
}

// The same with a warning and a critical threshold for every reading, amid the values of the
// lines on the screen, so that they are drawn in three colours and some change colour from
// tick to tick.
void GraphTickHiveColoured(benchmark::State& state) {
    const int readings = static_cast<int>(state.range(1));
    QByteArray settings = "[SENSORS]\r\n";
    for (const auto& [name, value] : Readings(readings, 0)) {
        const QByteArray key = name.mid(6).toUtf8(); // the identifier
        settings += "warning." + key + "=25\r\ncritical." + key + "=32\r\n";
    }
    const QImage last = TimeHiveTicks(state, readings, {176, 132}, settings);
    // Amber and red, as antialiased text has them: what says the colours were drawn.
    int coloured = 0;
    for (int y = 0; y < last.height(); ++y) {
        for (int x = 0; x < last.width(); ++x) {
            const QColor colour = last.pixelColor(x, y);
            coloured += colour.red() > 200 && colour.blue() < 80 ? 1 : 0;
        }
    }
    state.SetLabel(std::to_string(readings) + " readings, thresholds, " + std::to_string(coloured) +
                   " pixels amber or red" + (IsCold(state) ? ", cold" : ""));
}

/// A machine's /proc, on tmpfs where there is one, as procfs lives in memory too. `tick` moves
/// its figures, as a second of a running machine does.
class LiveTree {
public:
    LiveTree() {
        const std::filesystem::path shm = "/dev/shm";
        root_ =
            (std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path()) /
            ("corvatine-bench-" + std::to_string(QCoreApplication::applicationPid()));
        tick(0);
    }
    ~LiveTree() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    LiveTree(const LiveTree&) = delete;
    LiveTree& operator=(const LiveTree&) = delete;
    const std::filesystem::path& root() const { return root_; }

    void tick(int second) {
        const int wobble = second % 7;
        const long busy = 84710 + second * 37L * (1 + wobble);
        write(root_ / "proc/stat", "cpu  " + std::to_string(busy) + " 312 22150 " +
                                       std::to_string(1893422 + second * 1400L) +
                                       " 4120 0 1190 0 0 0");
        write(root_ / "proc/meminfo", "MemTotal: 16318412 kB\nMemAvailable: " +
                                          std::to_string(12238809 - wobble * 40960) + " kB");
    }
    /// The time of day, a second further at every tick.
    std::tm time(int second) const {
        std::tm time{};
        time.tm_hour = 14;
        time.tm_min = second / 60 % 60;
        time.tm_sec = second % 60;
        return time;
    }

private:
    static void write(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text << '\n';
    }
    std::filesystem::path root_;
};

/// The live sensor key of `tree`, its time `second`. No hardware monitors: the fixture's
/// /sys is no sysfs, which libsensors refuses; the system's figures are read from its /proc.
std::unique_ptr<LiveSensorRegistry> LiveRegistry(LiveTree& tree, const int& second) {
    auto time = [&tree, &second] { return tree.time(second); };
    return std::make_unique<LiveSensorRegistry>(
        std::make_shared<LiveSensors>(nullptr, tree.root(), time), std::nullopt, std::cerr,
        ReadingRounds::Timing{}, time);
}

FormSeams LiveSeams(const FormFixture& fixture, LiveTree& tree, const int& second) {
    FormSeams seams = fixture.seams();
    seams.sources.openRegistry = [&tree, &second] { return LiveRegistry(tree, second); };
    return seams;
}

// Live ticks after a first minute of them, the window shown or hidden in the notification
// area (where the readings are read but nothing is drawn). Returns the count of readings.
std::size_t TimeLiveTicks(benchmark::State& state, bool shown) {
    LiveTree tree;
    int second = 0;
    FormFixture fixture;
    fixture.writePicture("back1.jpg", {176, 132}, QColor(20, 30, 90));
    fixture.form = StartWindow(WithoutFrames(LiveSeams(fixture, tree, second)), shown);
    qt::MainWindow& form = *fixture.form;
    for (; second < kFirstMinute; ++second) {
        tree.tick(second);
        TickAndRepaint(form);
    }
    TimeEach(
        state, IsCold(state), [&] { tree.tick(++second); }, [&] { TickAndRepaint(form); });
    return form.form.SensorNames->size() / 2;
}

// The default program on a machine without a readings file: its own figures (the time, CPU
// use, memory use; hardware monitors are read on the readings' own thread), nothing taking
// frames.
void GraphTickLive(benchmark::State& state) {
    const std::size_t readings = TimeLiveTicks(state, true);
    state.SetLabel(std::to_string(readings) + " readings" + (IsCold(state) ? ", cold" : ""));
}

void GraphTickLiveHidden(benchmark::State& state) {
    TimeLiveTicks(state, false);
    state.SetLabel(IsCold(state) ? "cold" : "");
}

// The tick with its frame sent to a frame file, as a user with a small display has it.
void GraphTickToFrameFile(benchmark::State& state) {
    FormFixture fixture;
    fixture.writeReadings(Readings(30, 0));
    fixture.writePicture("back1.jpg", {176, 132}, QColor(20, 30, 90));
    FormSeams seams = fixture.seams();
    const std::filesystem::path frameFile = fixture.path("screen.raw").toStdString();
    seams.sources.openFrameOutput = [frameFile](const std::string&) {
        return std::make_shared<FrameFileOutput>(frameFile);
    };
    fixture.form = StartWindow(seams);
    qt::MainWindow& form = *fixture.form;
    int tick = 0;
    for (; tick < kFirstMinute; ++tick) {
        fixture.writeReadings(Readings(30, tick));
        TickAndRepaint(form);
    }
    TimeEach(
        state, false, [&] { fixture.writeReadings(Readings(30, ++tick)); },
        [&] { TickAndRepaint(form); });
    if (!fixture.errors->shown.isEmpty() || !std::filesystem::exists(frameFile)) {
        state.SkipWithError("the frame file was not written");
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

// The floor, part by part, cold.

void FloorReadSensors(benchmark::State& state) {
    LiveTree tree;
    int second = 0;
    RegistryReader key(LiveRegistry(tree, second));
    std::vector<std::string> names;
    OpenSensorSource(key, names);
    TimeEach(
        state, true, [&] { tree.tick(++second); },
        [&] {
            for (const std::string& name : names) {
                if (name.starts_with('V')) {
                    benchmark::DoNotOptimize(FormatSensorLine(key, name, true, ' '));
                }
            }
        });
    state.SetLabel(std::to_string(names.size() / 2) + " readings");
}

void FloorCopyBackground(benchmark::State& state) {
    QImage background(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    background.fill(QColor(20, 30, 90));
    QImage screen = background.copy();
    TimeEach(
        state, true, [] {},
        [&] {
            for (int row = 0; row < kScreenHeight; ++row) {
                std::memcpy(screen.scanLine(row), background.constScanLine(row),
                            static_cast<std::size_t>(kScreenWidth) * 4);
            }
            benchmark::ClobberMemory();
        });
}

/// The lines the live tick shows, as its text.
QStringList LiveLines() { return {"Time 14:05:07", "CPU Use 12 %", "Memory Use 25 %"}; }

void FloorDrawCachedLines(benchmark::State& state) {
    QImage screen(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    screen.fill(QColor(20, 30, 90));
    const QFont font = ScreenFont(QStringLiteral("Courier"), 16, 96, true);
    ScreenTextPainter text;
    const QStringList lines = LiveLines();
    auto drawAll = [&] {
        QPainter painter(&screen);
        painter.setClipRect(0, 0, kScreenWidth, kScreenHeight);
        for (int i = 0; i < lines.size(); ++i) {
            text.draw(painter, font, Qt::green, QPoint(0, 20 * i), lines[i]);
        }
    };
    drawAll();
    TimeEach(
        state, true, [] {},
        [&] {
            drawAll();
            text.endRepaint();
        });
    state.SetLabel(std::to_string(lines.size()) + " lines and their painter");
}

/// A bare window that shows a picture of the screen's size, as a Qt program's least.
class BareScreen : public QWidget {
public:
    BareScreen() : picture_(kScreenWidth, kScreenHeight, QImage::Format_RGB32) {
        picture_.fill(QColor(20, 30, 90));
        resize(kScreenWidth, kScreenHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, picture_); }

private:
    QImage picture_;
};

void FloorRepaintScreen(benchmark::State& state) {
    BareScreen window;
    window.show();
    QCoreApplication::processEvents();
    TimeEach(
        state, true, [] {},
        [&] {
            window.update();
            QCoreApplication::processEvents();
        });
}

/// Shows the usual table, then the cold tick of the default program against its floor.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred) {
                microseconds_[run.benchmark_name()] =
                    run.GetAdjustedRealTime() *
                    (run.time_unit == benchmark::kMicrosecond ? 1.0 : 1e-3);
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        double floor = 0;
        for (const auto& [name, time] : microseconds_) {
            if (name.starts_with("Floor")) {
                floor += time;
            }
        }
        const auto tick = microseconds_.find("GraphTickLive/1/iterations:100/manual_time");
        if (floor > 0 && tick != microseconds_.end()) {
            std::printf("floor (its parts, cold): %.0f us; the live tick, cold: %.0f us = %.2f x "
                        "the floor (target: at most 2)\n",
                        floor, tick->second, tick->second / floor);
        }
    }

private:
    std::map<std::string, double> microseconds_;
};

} // namespace

BENCHMARK(GraphTickLive)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(GraphTickLive)
    ->Arg(1)
    ->Iterations(kColdTicks)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(GraphTickLiveHidden)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(GraphTickLiveHidden)
    ->Arg(1)
    ->Iterations(kColdTicks)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(GraphTickHive)
    ->Args({0, 4, 176, 132})
    ->Args({0, 30, 176, 132})
    ->Args({0, 30, 4000, 3000})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(GraphTickHive)
    ->Args({1, 4, 176, 132})
    ->Args({1, 30, 176, 132})
    ->Iterations(kColdTicks)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(GraphTickHiveColoured)->Args({0, 30})->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(GraphTickHiveColoured)
    ->Args({1, 30})
    ->Iterations(kColdTicks)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(GraphTickToFrameFile)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameOfTheScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(FloorReadSensors)->Iterations(kColdTicks)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(FloorCopyBackground)
    ->Iterations(kColdTicks)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FloorDrawCachedLines)
    ->Iterations(kColdTicks)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FloorRepaintScreen)
    ->Iterations(kColdTicks)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

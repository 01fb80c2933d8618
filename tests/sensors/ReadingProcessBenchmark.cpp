// The cost of a readings dialog's live column on a machine of 3,000 readings, the readings
// taken in a process of their own: what the process pays to send a round of the rows watched,
// what the window's reading thread pays to take it in, and what the dialog pays each second for
// its rows' texts. Then, side by side, both processes' whole CPU time over a stretch of
// watching (from their threads' schedstat, in nanoseconds) and the reading process's memory.
// CORVATINE_WATCH_SECONDS sets the stretch (1 s unless set). Needs a private mount namespace
// (root, or user namespaces); without one only the first two are measured.

#include "sensors/Libsensors.h"
#include "sensors/LiveSensors.h"
#include "sensors/MachineTree.h"
#include "sensors/ReadingProcess.h"
#include "sensors/SensorFeed.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

using namespace corvatine;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kChips = 30;
constexpr std::size_t kInputsPerChip = 100;
/// The rows a readings dialog has on the screen, and the lines shown beside.
constexpr std::size_t kWatchedRows = 30;

fs::path gMachine;
bool gShown = false;

std::vector<std::pair<std::string, LiveReading>> WatchedRound() {
    std::vector<std::pair<std::string, LiveReading>> round;
    for (std::size_t i = 0; i < kWatchedRows + 6; ++i) {
        round.emplace_back("acme@" + std::to_string(i / 10) + "/temp" + std::to_string(i % 10 + 1),
                           LiveReading{std::to_string(30 + i % 50) + "\u00B0C",
                                       30.0 + static_cast<double>(i % 50), ReadingFlag::None});
    }
    return round;
}

void SendOneRound(benchmark::State& state) {
    const auto round = WatchedRound();
    for (auto _ : state) {
        std::string text;
        for (const auto& [key, reading] : round) {
            text += RoundLine(key, reading);
            text += '\n';
        }
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(SendOneRound);

void TakeInOneRound(benchmark::State& state) {
    std::vector<std::string> lines;
    for (const auto& [key, reading] : WatchedRound()) {
        lines.push_back(RoundLine(key, reading));
    }
    for (auto _ : state) {
        for (const std::string& line : lines) {
            benchmark::DoNotOptimize(ParseRoundLine(line));
        }
    }
}
BENCHMARK(TakeInOneRound);

struct Watching {
    std::shared_ptr<ReadingProcess> process;
    std::unique_ptr<LiveSensorRegistry> registry;
    std::vector<std::size_t> rows;
};

Watching StartWatching() {
    Watching watching;
    watching.process = std::make_shared<ReadingProcess>(
        CORVATINE_SENSORS_PROGRAM, WatchArguments("/", SensorsConfigFiles(gMachine / "etc", {})));
    const auto sensors = std::make_shared<LiveSensors>(
        OpenLibsensors(SensorsConfigFiles(gMachine / "etc", {})), "/");
    std::ostringstream warnings;
    watching.registry = std::make_unique<LiveSensorRegistry>(
        sensors, std::nullopt, warnings, ReadingRounds::Timing{}, platform::LocalTimeNow,
        watching.process);
    // Rows half-way down the list, as after a scroll.
    for (std::size_t i = 0; i < kWatchedRows; ++i) {
        watching.rows.push_back(sensors->List().size() / 2 + i);
    }
    watching.registry->Watch(watching.rows);
    watching.registry->OpenKey(std::string(kSensorKeyPath), RegistryAccess::FullRead);
    watching.process->WaitForRound(5s);
    return watching;
}

/// Started once, for the benchmark's runs and the measure after: a listing of 3,000 readings
/// takes a while, and libsensors opens once in a process.
Watching& SharedWatching() {
    static Watching watching = StartWatching();
    return watching;
}

void LiveColumnOfTheDialog(benchmark::State& state) {
    if (!gShown) {
        state.SkipWithError("no private mount namespace");
        return;
    }
    Watching& watching = SharedWatching();
    for (auto _ : state) {
        for (const std::size_t row : watching.rows) {
            benchmark::DoNotOptimize(watching.registry->LiveText(row));
        }
    }
}
BENCHMARK(LiveColumnOfTheDialog);

/// The CPU time of every thread of `pid` so far.
std::chrono::nanoseconds ProcessCpu(int pid) {
    std::chrono::nanoseconds total{};
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        long long running = 0;
        if (schedstat >> running) {
            total += std::chrono::nanoseconds(running);
        }
    }
    return total;
}

long ResidentKilobytes(int pid) {
    std::ifstream status(fs::path("/proc") / std::to_string(pid) / "status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

void MeasureWatching() {
    const char* set = std::getenv("CORVATINE_WATCH_SECONDS");
    const auto seconds = std::chrono::seconds(set != nullptr ? std::atoi(set) : 1);
    Watching& watching = SharedWatching();
    const int child = watching.process->Running();
    std::this_thread::sleep_for(1s);
    const auto selfBefore = ProcessCpu(::getpid());
    const auto childBefore = ProcessCpu(child);
    const auto start = std::chrono::steady_clock::now();
    // The dialog's tick: its rows' texts once a second.
    while (std::chrono::steady_clock::now() - start < seconds) {
        for (const std::size_t row : watching.rows) {
            benchmark::DoNotOptimize(watching.registry->LiveText(row));
        }
        std::this_thread::sleep_for(1s);
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto share = [&](std::chrono::nanoseconds used) {
        return 100.0 * std::chrono::duration<double>(used).count() / elapsed;
    };
    std::printf("watching %zu of %zu readings (%zu shown) for %.1f s:\n"
                "  window process  %.3f %% of one core\n"
                "  reading process %.3f %% of one core, RSS %ld kB\n",
                watching.rows.size(), watching.registry->Offered().size(),
                watching.registry->ValueNames().size() / 2, elapsed,
                share(ProcessCpu(::getpid()) - selfBefore), share(ProcessCpu(child) - childBefore),
                ResidentKilobytes(child));
}

/// A machine of kChips chips of kInputsPerChip temperatures each, under a fresh directory.
fs::path MakeMachine() {
    std::random_device random;
    const fs::path root =
        fs::temp_directory_path() / ("corvatine-watch-" + std::to_string(random()));
    for (std::size_t chip = 0; chip < kChips; ++chip) {
        const fs::path dir = root / "sys/class/hwmon" / ("hwmon" + std::to_string(chip));
        fs::create_directories(dir);
        std::ofstream(dir / "name") << "acme\n";
        for (std::size_t input = 1; input <= kInputsPerChip; ++input) {
            std::ofstream(dir / ("temp" + std::to_string(input) + "_input"))
                << 30000 + input * 100 << '\n';
        }
    }
    fs::create_directories(root / "etc");
    return root;
}

} // namespace

int main(int argc, char** argv) {
    gMachine = MakeMachine();
    std::string error;
    gShown = ShowMachineTree(gMachine, error);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gShown) {
        MeasureWatching();
    } else {
        std::printf("no private mount namespace (%s): the watching was not measured\n",
                    error.c_str());
    }
    std::error_code removed;
    fs::remove_all(gMachine, removed);
    return 0;
}

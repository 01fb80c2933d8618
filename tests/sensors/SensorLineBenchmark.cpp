#include "sensors/HiveFile.h"
#include "sensors/SensorFeed.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <unistd.h>

namespace {

using namespace corvatine;

/// One display tick: a line for each of the 30 readings in a typical EVEREST hive, read
/// from the file as the program does, each read checking whether the file was replaced.
void FormatThirtyReadings(benchmark::State& state) {
    RegistryReader key(std::make_unique<HiveFileRegistry>(CORVATINE_TEST_DATA "/hive/sensors.reg"));
    std::vector<std::string> names;
    OpenSensorSource(key, names);
    std::vector<std::string> readings;
    for (const std::string& name : names) {
        if (name.starts_with('V')) {
            readings.push_back(name);
        }
    }
    if (readings.size() != 30) {
        state.SkipWithError("sensors.reg should hold 30 readings");
        return;
    }
    for (auto _ : state) {
        for (const std::string& name : readings) {
            benchmark::DoNotOptimize(FormatSensorLine(key, name, true, ' '));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(readings.size()));
}

/// A hive of 5,000 readings written to a scratch file for the benchmark's run.
class LargeHive {
public:
    static constexpr int kReadings = 5000;

    LargeHive()
        : path_(std::filesystem::temp_directory_path() /
                ("corvatine-bench-" + std::to_string(::getpid()) + ".reg")) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << "Windows Registry Editor Version 5.00\r\n\r\n"
            << "[HKEY_CURRENT_USER\\Software\\Lavalys\\EVEREST\\SensorValues]\r\n";
        for (int i = 0; i < kReadings; ++i) {
            out << "\"Value.T" << i << "\"=\"" << 30 + i % 60
                << " \xC2\xB0"
                   "C\"\r\n";
        }
    }
    ~LargeHive() { std::filesystem::remove(path_); }
    LargeHive(const LargeHive&) = delete;
    LargeHive& operator=(const LargeHive&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// One display tick over 5,000 readings: every line formatted, the file looked at once.
void FormatFiveThousandReadings(benchmark::State& state) {
    const LargeHive hive;
    RegistryReader key(std::make_unique<HiveFileRegistry>(hive.path()));
    std::vector<std::string> names;
    OpenSensorSource(key, names);
    if (names.size() != LargeHive::kReadings) {
        state.SkipWithError("the large hive should hold 5,000 readings");
        return;
    }
    for (auto _ : state) {
        for (const std::string& name : names) {
            benchmark::DoNotOptimize(FormatSensorLine(key, name, true, ' '));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}

/// Reading a hive of 5,000 readings into its keys, as a replaced file costs on the next tick.
void ParseFiveThousandReadings(benchmark::State& state) {
    const LargeHive hive;
    std::ifstream in(hive.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParseHiveFile(bytes));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

} // namespace

BENCHMARK(FormatThirtyReadings);
BENCHMARK(FormatFiveThousandReadings)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParseFiveThousandReadings)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

#include "sensors/HiveFile.h"
#include "sensors/SensorFeed.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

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

} // namespace

BENCHMARK(FormatThirtyReadings);
BENCHMARK_MAIN();

// The cost of live readings: what the window's tick pays for its lines (it only picks up
// the latest texts), what the reading thread pays for one round through libsensors, and
// what naming the readings costs at the listing, every chip of one driver and every label
// alike (the most keys with identities and the most screen names to tell apart).

#include "sensors/Libsensors.h"
#include "sensors/LiveSensors.h"
#include "sensors/MachineTree.h"
#include "sensors/SensorFeed.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using namespace corvatine;
namespace fs = std::filesystem;

namespace {

/// Features that read at once, all alike.
class SteadyMonitor final : public HardwareMonitor {
public:
    explicit SteadyMonitor(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            MonitorFeature feature;
            feature.chip = "acme-isa-" + std::to_string(i / 10);
            feature.driver = "acme";
            feature.name = "temp" + std::to_string(i % 10 + 1);
            feature.label = feature.name;
            features_.push_back(std::move(feature));
        }
    }
    const std::vector<MonitorFeature>& Features() const override { return features_; }
    MonitorSample Sample(std::size_t feature) const override {
        return {true, 40.0 + static_cast<double>(feature % 20), false, false};
    }

private:
    std::vector<MonitorFeature> features_;
};

std::vector<std::string> AllIds(const LiveSensors& sensors) {
    std::vector<std::string> ids;
    for (const LiveSensorInfo& info : sensors.List()) {
        ids.push_back(info.id);
    }
    return ids;
}

void TickOfLiveLines(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto sensors = std::make_shared<LiveSensors>(std::make_shared<SteadyMonitor>(count));
    std::ostringstream warnings;
    RegistryReader key(std::make_unique<LiveSensorRegistry>(sensors, AllIds(*sensors), warnings));
    std::vector<std::string> names;
    OpenSensorSource(key, names);
    for (auto _ : state) {
        for (const std::string& name : names) {
            if (name.starts_with("Value.")) {
                benchmark::DoNotOptimize(FormatSensorLine(key, name, true, ' '));
            }
        }
    }
    state.SetLabel(std::to_string(names.size() / 2) + " lines");
}

/// A scratch machine of `count` temperature inputs, ten a chip.
class GeneratedMachine {
public:
    explicit GeneratedMachine(std::size_t count) {
        std::random_device random;
        root_ = fs::temp_directory_path() / ("corvatine-bench-" + std::to_string(random()));
        for (std::size_t i = 0; i < count; ++i) {
            const fs::path chip = root_ / "sys/class/hwmon" / ("hwmon" + std::to_string(i / 10));
            fs::create_directories(chip);
            std::ofstream(chip / "name") << "acme" << i / 10 << '\n';
            std::ofstream(chip / ("temp" + std::to_string(i % 10 + 1) + "_input"))
                << 40000 + i << '\n';
        }
    }
    ~GeneratedMachine() {
        std::error_code error;
        fs::remove_all(root_, error);
    }
    GeneratedMachine(const GeneratedMachine&) = delete;
    GeneratedMachine& operator=(const GeneratedMachine&) = delete;
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

void RoundThroughLibsensors(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const GeneratedMachine machine(count);
    std::string error;
    if (!ShowMachineTree(machine.root(), error)) {
        state.SkipWithError(("no private mount namespace: " + error).c_str());
        return;
    }
    LiveSensors sensors(OpenLibsensors({}), machine.root());
    for (auto _ : state) {
        for (std::size_t i = 0; i < sensors.List().size(); ++i) {
            benchmark::DoNotOptimize(sensors.Read(i));
        }
    }
    state.SetLabel(std::to_string(sensors.List().size()) + " readings");
}

void FormerIdentifiers(benchmark::State& state) {
    const SteadyMonitor monitor(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(NameFeatures(monitor.Features()));
    }
}

void KeysAndScreenNames(benchmark::State& state) {
    const SteadyMonitor monitor(static_cast<std::size_t>(state.range(0)));
    const std::vector<std::string> roles(monitor.Features().size());
    for (auto _ : state) {
        const std::vector<std::string> keys = FeatureKeys(monitor.Features());
        benchmark::DoNotOptimize(ScreenNames(monitor.Features(), keys, roles, {kTimeId}));
    }
}

void Listing(benchmark::State& state) {
    const auto monitor = std::make_shared<SteadyMonitor>(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(LiveSensors(monitor));
    }
}

} // namespace

BENCHMARK(FormerIdentifiers)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(KeysAndScreenNames)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(Listing)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(TickOfLiveLines)->Arg(33)->Arg(330)->Unit(benchmark::kMicrosecond);
BENCHMARK(RoundThroughLibsensors)->Arg(33)->Arg(330)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

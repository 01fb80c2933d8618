// The readings dialog of a machine with 3000 readings: how long it takes to open, shown and
// painted, and what each second's refresh of its live column costs.

#include "qt/ReadingsWindow.h"

#include <QApplication>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace corvatine;

namespace {

// Sets how many entries the catalogue holds and the range of the indices passed to Watch and
// LiveText, 0 to 2999.
constexpr std::size_t kReadings = 3000;

/// A source of 3000 readings whose texts change on every read.
class ManyReadings final : public ReadingsCatalog {
public:
    // Each entry gets its own number in every identifying text, so no two are alike: i = 7 gives
    // "jc42@7/temp1", "Value.T7" and "TEMP7".
    ManyReadings() {
        for (std::size_t i = 0; i < kReadings; ++i) {
            const std::string number = std::to_string(i);
            offered_.push_back({"jc42@" + number + "/temp1", "Value.T" + number, "TEMP" + number,
                                "temp1 (jc42-i2c-" + number + "-18)", "jc42-i2c-" + number + "-18",
                                85.0, 95.0});
        }
    }
    const std::vector<OfferedReading>& Offered() const override { return offered_; }
    void Show(const std::optional<std::vector<std::size_t>>&) override {}
    void Watch(const std::vector<std::size_t>& which) override { watched_ = which.size(); }
    // The running count enters the sum, so two reads in a row of one index differ: the first call
    // ever, for index 5, gives 6 and the next gives 7.
    std::string LiveText(std::size_t which) override {
        return std::to_string((which + ++reads_) % 100) + "\u00b0C";
    }
    std::size_t watched() const { return watched_; }

private:
    std::vector<OfferedReading> offered_;
    std::size_t reads_ = 0;
    std::size_t watched_ = 0;
};

// The catalogue is built outside the loop and not timed, while the dialog and window are built and
// destroyed inside it, so both count.
void OpenReadingsDialog(benchmark::State& state) {
    ManyReadings catalog;
    for (auto _ : state) {
        ReadingsDialog dialog(catalog, {}, {0, 1, 2, 3, 4, 5});
        qt::ReadingsWindow window(dialog, nullptr);
        window.show();
        benchmark::DoNotOptimize(window.grab());
    }
}

void RefreshLiveColumn(benchmark::State& state) {
    ManyReadings catalog;
    ReadingsDialog dialog(catalog, {}, {});
    qt::ReadingsWindow window(dialog, nullptr);
    window.show();
    // Painting once before the loop keeps the first layout out of the measured refreshes.
    window.grab();
    for (auto _ : state) {
        window.refreshVisibleRows();
        benchmark::DoNotOptimize(window.table()->viewport()->grab());
    }
    state.counters["watched rows"] = static_cast<double>(catalog.watched());
}

} // namespace

BENCHMARK(OpenReadingsDialog)->Unit(benchmark::kMillisecond);
BENCHMARK(RefreshLiveColumn)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Must precede the QApplication, which picks its platform plugin when it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

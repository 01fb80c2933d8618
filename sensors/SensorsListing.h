#pragma once

#include "sensors/LiveSensors.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvatine {

/// One reading as corvatine-sensors lists it.
struct ListedReading {
    LiveSensorInfo info;
    /// What the screen would show; N/A for a reading that did not answer in time.
    std::string text;
    std::optional<double> value;
};

/// Reads every listed reading once, on the reading threads, waiting at most `timeout` for
/// the hardware; CPU use is sampled over a short gap first, as a share of time needs two.
std::vector<ListedReading> ReadEveryReading(const std::shared_ptr<LiveSensors>& sensors,
                                            std::chrono::milliseconds timeout);

/// The readings as a table with a heading: ID, LABEL, TEXT, CHIP and SOURCE, each column as
/// wide as its widest entry in characters, two blanks apart.
std::string ReadingsTable(const std::vector<ListedReading>& readings);

/// The readings as a JSON array of objects: id, label (lm-sensors' own), text, value (a
/// number, or null), unit, chip and source.
std::string ReadingsJson(const std::vector<ListedReading>& readings);

} // namespace corvatine

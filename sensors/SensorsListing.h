#pragma once

#include "sensors/LiveSensors.h"
#include "sensors/ReadingProcess.h"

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
    ReadingFlag flag = ReadingFlag::None;
};

/// Reads every listed reading once, on the reading threads, waiting at most `timeout` for
/// the hardware; CPU use is sampled over a short gap first, as a share of time needs two.
std::vector<ListedReading> ReadEveryReading(const std::shared_ptr<LiveSensors>& sensors,
                                            std::chrono::milliseconds timeout);

/// Reads every listed reading once through `process`, a process of its own, waiting at
/// most `timeout` for a round that has them all; a reading not in it is not read.
std::vector<ListedReading> ReadEveryReading(const LiveSensors& sensors, ReadingProcess& process,
                                            std::chrono::milliseconds timeout);

/// The readings as a table with a heading: ID, LABEL, TEXT, CHIP and SOURCE, each column as
/// wide as its widest entry in characters, two blanks apart; a reading's alarm follows its
/// number in TEXT ("101°C ALARM").
std::string ReadingsTable(const std::vector<ListedReading>& readings);

/// The readings as a JSON array of objects: id, label (lm-sensors' own), text, value (a
/// number, or null for a reading without one that means something), flag (null, "alarm",
/// "fault", "unread", or "novalue" for flags alone, none set), unit, chip and source. Always UTF-8:
/// a byte of a label that is no part of a UTF-8 character is given as U+FFFD.
std::string ReadingsJson(const std::vector<ListedReading>& readings);

/// `text` (UTF-8) in the character set `charset` (as nl_langinfo(CODESET) names it), for a
/// terminal of that set: as it is for UTF-8; elsewhere each character the set lacks becomes
/// "?", but for the degree sign, which becomes a blank as lm-sensors prints it (" C").
std::string InCharset(std::string_view text, const char* charset);

} // namespace corvatine

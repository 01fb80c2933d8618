#pragma once

#include "sensors/JsonTree.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Readings published by another sensor program (HWiNFO's gadget values in the registry,
// LibreHardwareMonitor's web server), turned into the identifiers, labels and texts the
// live readings have, by the same rules.
namespace corvatine {

/// One reading as the screen's sensor key offers it: "Label.<id>" and "Value.<id>".
struct SourceReading {
    std::string id;
    std::string label;
    std::string text;
    bool operator==(const SourceReading&) const = default;
};

struct ForeignReading {
    /// What keeps its meaning when the program lists its readings in another order:
    /// HWiNFO's sensor and label texts, LibreHardwareMonitor's SensorId.
    std::string identity;
    /// The device: HWiNFO's sensor text, LibreHardwareMonitor's hardware node.
    std::string group;
    std::string label;
    /// The Linux driver whose role rules fit the device ("coretemp" for a CPU, "amdgpu"
    /// for a GPU), or empty.
    std::string family;
    /// The unit as the program gives it: "°C", "RPM", "V", "%", "MHz"...
    std::string unit;
    std::optional<double> value;
};

/// The number at the start of a reading's text in any locale's form: "45.3 °C", "45,3 °C",
/// "1.234,5", "1,234.5", "1 875 RPM". With both a dot and a comma the last one is the
/// decimal separator; a lone one is too. Nothing when the text starts with no number.
std::optional<double> ParseLocaleNumber(std::string_view text);

/// What follows the number of a reading's text, blanks trimmed: "°C" of "45,3 °C".
std::string UnitAfterNumber(std::string_view text);

/// The identifiers, labels and texts of `readings`, in their order. The conventional roles
/// (TCPU, TGPU, FCPU, VCPU) go by the Linux rules; every other identifier is the unit's
/// letter (T, F, V, P, I, E, H as on Linux; U for a use in percent, C for a clock, M for
/// any other) and a hash of its identity. Labels get their group in parentheses when
/// another group has the same label.
std::vector<SourceReading> NameForeignReadings(const std::vector<ForeignReading>& readings);

/// HWiNFO's gadget values, read through `value` (nothing for a value that is not there):
/// Sensor<i>, Label<i>, Value<i> and ValueRaw<i> for i = 0, 1, ... up to the first index
/// without a Label<i>.
std::vector<ForeignReading>
HwinfoReadings(const std::function<std::optional<std::string>(const std::string& name)>& value);

/// LibreHardwareMonitor's data.json: every node with a SensorId in the tree of Children.
/// Nothing when the reply is not JSON or not such a tree.
std::optional<std::vector<ForeignReading>> LhmReadings(std::string_view json);

} // namespace corvatine

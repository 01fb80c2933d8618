#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The machine's hardware monitors as lm-sensors sees them: chips named with their bus and
// address, each with its features (temp1, fan2, in0, ...), labelled and scaled by the
// system's and the user's sensors configuration.
namespace corvatine {

/// The feature kinds lm-sensors reports, in the order a list shows them.
enum class ReadingKind {
    Temperature,
    Fan,
    Voltage,
    Power,
    Energy,
    Current,
    Humidity,
    Vid,
    Intrusion,
    Beep
};

struct MonitorFeature {
    /// The chip's name as lm-sensors prints it: "nct6798-isa-0290", "jc42-i2c-0-18".
    std::string chip;
    /// The driver's name for the chip: "nct6798".
    std::string driver;
    /// What the hardware itself says the device is, where it says: a USB device's serial
    /// number (else its vendor:product ids), a PCI device's vendor:device:subsystem ids
    /// ("1002:73bf:1da2:e445"); empty for the others.
    std::string device;
    /// The feature's own name: "temp1", "fan2", "intrusion0".
    std::string name;
    /// The configuration's label, else the driver's, else the name.
    std::string label;
    ReadingKind kind = ReadingKind::Temperature;
    /// The file the value comes from ("/sys/class/hwmon/hwmon3/temp1_input"), or its first
    /// flag when the feature has no value of its own.
    std::string file;
    /// The hardware's own limits, read once at the listing: a temperature's max (warning)
    /// and crit (critical). Nothing where it has none, or for other kinds.
    std::optional<double> warning;
    std::optional<double> critical;
};

/// One reading of a feature.
struct MonitorSample {
    /// Whether the value could be read; an alarm or fault flag that cannot be read counts
    /// as not set.
    bool read = false;
    /// Nothing for a feature made of flags alone.
    std::optional<double> value;
    bool alarm = false;
    bool fault = false;
};

class HardwareMonitor {
public:
    virtual ~HardwareMonitor() = default;
    /// Every feature, chip by chip with the chips by name, each chip's in the order
    /// lm-sensors lists them.
    virtual const std::vector<MonitorFeature>& Features() const = 0;
    /// Reads one feature now. Safe to call from several threads at once; it may take as
    /// long as the hardware takes.
    virtual MonitorSample Sample(std::size_t feature) const = 0;
};

} // namespace corvatine

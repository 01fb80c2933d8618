#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The kernel's hardware monitors as /sys/class/hwmon lists them: one directory per chip
// with its name and its inputs (temp1_input, fan2_input, in0_input, power1_average, ...).
namespace corvatine {

/// In the order live readings list them when nothing else is chosen.
enum class SensorKind { Temperature, Fan, Voltage, Power, Current };

struct HwmonInput {
    SensorKind kind = SensorKind::Temperature;
    /// The number in the file name: 1 for temp1_input, 0 for in0_input.
    int index = 0;
    /// From <kind><n>_label, made printable; empty when there is none, or when it has no
    /// letter or digit.
    std::string label;
    /// The file with the reading, e.g. "temp1_input".
    std::string file;
    /// Whether <kind><n>_fault exists, to be read with every reading.
    bool hasFault = false;
};

struct HwmonChip {
    /// From the chip's name file, made printable.
    std::string name;
    /// The device the chip belongs to, as a path below the root that stays the same from one
    /// boot to the next (unlike the hwmonN number); empty when the tree does not tell.
    std::string device;
    /// Where its attribute files are: the hwmonN directory, or the device directory of
    /// drivers that keep them there.
    std::filesystem::path directory;
    /// The attribute directory below the root as the class lists it (sys/class/hwmon/hwmon2),
    /// for telling a user where a reading comes from.
    std::string listedPath;
    /// By kind, then number.
    std::vector<HwmonInput> inputs;
};

/// The chips below <root>/sys/class/hwmon in a fixed order: by name, then device.
/// Entries that do not resolve to a directory (a symlink loop, a dangling link), chips
/// without a name and inputs that are not regular files are left out.
std::vector<HwmonChip> ScanHwmon(const std::filesystem::path& root);

/// "temp", "fan", "in", "power", "curr": the kind's prefix in attribute names.
const char* AttributePrefix(SensorKind kind);

} // namespace corvatine

#pragma once

#include "sensors/Hwmon.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The identifiers and labels of live readings. An identifier is at most seven upper-case
// letters and digits, so that it and its value fit a display line, and it depends only on
// what the chip is and what its input measures, never on the hwmonN number the kernel
// happened to give the chip at boot.
namespace corvatine {

inline constexpr std::size_t kMaxSensorIdLength = 7;

inline constexpr std::string_view kTimeId = "STIME";
inline constexpr std::string_view kCpuUseId = "SCPUUTI";
inline constexpr std::string_view kMemoryUseId = "SMEMUTI";

/// Where a reading stands when the user chose no order: what a small screen should show
/// first comes first.
enum class SensorRank { Time, CpuTemperature, GpuTemperature, Fan, CpuUse, MemoryUse, Other };

struct NamedInput {
    /// Indexes into the chips given and into that chip's inputs.
    std::size_t chip = 0;
    std::size_t input = 0;
    std::string id;
    /// A readable label, such as "CPU Package" or "nct6775 fan2".
    std::string label;
    SensorRank rank = SensorRank::Other;
};

/// Names every input of the chips in the order the chips come (as ScanHwmon gives them).
/// CPU chips are named first, then graphics cards, disks and the rest, so that the plain
/// identifiers (TCPU, TGPU) go to the devices they describe. When two inputs would get the
/// same identifier (two chips of one name, say), the one named later gets a letter, B to Z,
/// added at its end, or put in place of its last character when it has seven; an input left
/// without a free identifier is left out.
std::vector<NamedInput> NameHwmonInputs(const std::vector<HwmonChip>& chips);

/// Upper-case letters and digits of `text` in at most `room` characters. A number at its
/// end is kept whole, so "AUXTIN3" in five characters is "AUXT3", not "AUXTI".
std::string CompactName(std::string_view text, std::size_t room);

/// The identifiers of a [SENSORS] show value ("TCPU, FCPU,SCPUUTI"), upper-cased, in their
/// order, without blanks, empty items or repeats.
std::vector<std::string> ParseSensorChoice(std::string_view show);

} // namespace corvatine

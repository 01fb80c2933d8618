#pragma once

#include "sensors/HardwareMonitor.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The identifiers and labels of live readings.
//
// A hardware reading's identifier is a letter for its kind and five letters and digits
// made from its chip's name (with bus and address) and its label, so it names the same
// reading from one boot to the next whatever the hwmonN numbers, the order of discovery or
// the other chips; a few readings instead carry the conventional identifiers of their role
// (TCPU, TGPU, FCPU, VCPU). At most six characters, so that with a text of at most five
// there is a blank between them on a display line.
namespace corvatine {

inline constexpr std::size_t kMaxSensorIdLength = 6;

inline constexpr std::string_view kTimeId = "STIME";
inline constexpr std::string_view kCpuUseId = "SCPUUTI";
inline constexpr std::string_view kMemoryUseId = "SMEMUTI";
inline constexpr std::string_view kCpuTemperatureId = "TCPU";
inline constexpr std::string_view kGpuTemperatureId = "TGPU";
inline constexpr std::string_view kCpuFanId = "FCPU";
inline constexpr std::string_view kCpuVoltageId = "VCPU";

/// The letter that starts the identifier of a kind's readings: T, F, V, P, E, I (current),
/// H, D (VID), X (intrusion), B (beep).
char KindLetter(ReadingKind kind);

/// Which of the fans features[fans[k]] turn now, one answer for each. Asked only of fans
/// whose labels cannot tell which one cools the CPU.
using FanTurning = std::function<std::vector<bool>(const std::vector<std::size_t>& fans)>;

/// The identifier of every feature, in their order. The role holders get the conventional
/// identifiers; every other feature gets its letter and five characters of a hash of its
/// chip and label, or of its chip, label and name in the rare case that two would share one.
std::vector<std::string> NameFeatures(const std::vector<MonitorFeature>& features,
                                      const FanTurning& turning = {});

/// Which features hold the conventional roles, each by the first of its rules that some
/// feature meets (chips compared by their keys, features of a chip in their order):
/// TCPU: a CPU chip's (coretemp, k10temp, k8temp, zenpower, via_cputemp, and the CPU's
///   thermal zones cpu_thermal and soc_thermal) "Package id 0", else its "Tdie", else its
///   "Tctl", else its first temperature; else the first temperature of a CPU cluster's
///   thermal zone (bigcore*, littlecore*); else x86_pkg_temp's; else a temperature whose
///   label says CPU.
/// TGPU: a GPU chip's (amdgpu, radeon, nouveau, i915, xe) "edge", else its first
///   temperature.
/// FCPU: a fan whose label names the CPU's fan (CPU or Processor, and Fan: "CPU Fan"),
///   else one whose label says CPU or Processor ("CPU_Opt"); of fans alike by these, the
///   first that `turning` says turns, else the first.
/// VCPU: a voltage whose label says CPU or Vcore.
struct ConventionalRoles {
    std::optional<std::size_t> cpuTemperature;
    std::optional<std::size_t> gpuTemperature;
    std::optional<std::size_t> cpuFan;
    std::optional<std::size_t> cpuVoltage;
};
ConventionalRoles FindConventionalRoles(const std::vector<MonitorFeature>& features,
                                        const FanTurning& turning = {});

/// Every feature's identifier by its conventional role (TCPU, TGPU, FCPU, VCPU), empty for
/// a feature with no role.
std::vector<std::string> ConventionalRoleIds(const std::vector<MonitorFeature>& features,
                                             const FanTurning& turning = {});

/// Every feature's key: its driver's name and its own name, "nct6798/fan2", the way
/// sensors.conf names them. Where several chips of one driver are present, the chip's
/// identity follows the driver after an "@": the device's own (MonitorFeature::device), else
/// for I2C and ISA chips the address ("jc42@18/temp1", "coretemp@0001/temp1"); where that
/// still leaves two alike, the bus's instance numbers of the chip's name follow it
/// ("jc42@0-18/temp1", "amdgpu@1002:73bf:1da2:e445-0300/temp1"). Never the label, nor
/// hwmonN.
std::vector<std::string> FeatureKeys(const std::vector<MonitorFeature>& features);

inline constexpr std::string_view kTimeKey = "system/time";
inline constexpr std::string_view kCpuUseKey = "system/cpu-use";
inline constexpr std::string_view kMemoryUseKey = "system/memory-use";

/// The name a person reads on the screen for a reading labelled `label` of feature `name`
/// on a chip of `driver`: the label's ASCII letters and digits in upper case ("Core 0":
/// "CORE0", "CPU Fan": "CPUFAN"), the feature's name where the label has none; cut to six,
/// keeping the digits it ends with, five at most ("Sensor 2": "SENSO2"). An NVMe disk's "Composite"
/// is "NVME".
std::string ScreenNameOf(std::string_view driver, std::string_view name, std::string_view label);

/// The screen name of every feature: `roleIds`' conventional identifier where it has one,
/// else ScreenNameOf; a name that `reserved`, a role or another feature already has gets
/// the lowest digit suffix free (the base cut to make room: "CORE0" "CORE02"), the features
/// alike taking theirs in the order of their keys, the first keeping the plain name.
std::vector<std::string> ScreenNames(const std::vector<MonitorFeature>& features,
                                     const std::vector<std::string>& keys,
                                     const std::vector<std::string>& roleIds,
                                     const std::vector<std::string_view>& reserved);

/// Whether `id` is one of the conventional identifiers TCPU, TGPU, FCPU, VCPU.
bool IsConventionalRoleId(std::string_view id);

/// Every feature's label, with its chip's name added in parentheses when a feature of
/// another chip has the same label.
std::vector<std::string> DisplayLabels(const std::vector<MonitorFeature>& features);

/// An identifier of `letter` and five characters of a hash of `identity`: the same text
/// gives the same identifier on every machine and run.
std::string HashedSensorId(char letter, std::string_view identity);

/// The identifiers of a [SENSORS] show value ("TCPU, FCPU;SCPUUTI STIME"), separated by
/// commas, semicolons or blanks, upper-cased, in their order, without repeats.
std::vector<std::string> ParseSensorChoice(std::string_view show);

} // namespace corvatine

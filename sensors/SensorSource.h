#pragma once

#include <optional>
#include <string_view>

// Which program's readings the screen shows on Windows.
namespace corvatine {

enum class SensorSource { Auto, Everest, Aida64, Hwinfo, Lhm, System };

/// Where AIDA64 writes its sensor values, below HKEY_CURRENT_USER: the layout of EVEREST's.
inline constexpr char kAida64KeyPath[] = "Software\\FinalWire\\AIDA64\\SensorValues";
/// Where HWiNFO writes the values its user ticked for gadgets.
inline constexpr char kHwinfoKeyPath[] = "Software\\HWiNFO64\\VSB";
/// LibreHardwareMonitor's web server's own port, when the settings name none.
inline constexpr int kDefaultLhmPort = 8085;

/// The [SENSORS] source value: auto, everest, aida64, hwinfo, lhm or system, in any case.
std::optional<SensorSource> ParseSensorSource(std::string_view text);

/// A [SENSORS] port value, 1 to 65535.
std::optional<int> ParseSensorPort(std::string_view text);

/// Which sources answer now.
struct SourcesPresent {
    bool everest = false;
    bool aida64 = false;
    bool hwinfo = false;
    bool lhm = false;
};

/// The source to read now. A chosen one is kept. Auto takes EVEREST's key, else AIDA64's,
/// else HWiNFO's, else the JSON server, else the system's own figures; but a source taken
/// up before that has gone, with no other in its place, stays (its lines read N/A) rather
/// than the screen falling back to the system's figures alone.
SensorSource PickSensorSource(SensorSource wanted, const SourcesPresent& present,
                              std::optional<SensorSource> current);

/// Whether the system's own figures are offered beside the source's own: always but for
/// EVEREST's key, which is read exactly as it is.
bool AddsSystemFigures(SensorSource source);

} // namespace corvatine

#pragma once

#include "output/PanelProtocol.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Finding the panels among the serial ports by their USB identity, on each system
// (PanelSearchLinux.cpp: sysfs; PanelSearchWindows.cpp: SetupAPI).
namespace corvatine::panel {

/// A USB device that is one of the panels, and its protocol when the identity tells it.
struct PanelIdentity {
    std::optional<Protocol> protocol;
    bool operator==(const PanelIdentity&) const = default;
};

/// The identity of a USB device by its serial-number string and ids: the serial number of
/// either protocol's screens, or the vendor and product the newer units of both share.
std::optional<PanelIdentity> IdentifyUsbDevice(std::string_view serialNumber,
                                               std::uint16_t vendorId, std::uint16_t productId);

/// The same from a Windows device instance id, "USB\VID_1A86&PID_5722\USB35INCHIPSV2": the
/// ids in the first part, the serial number as the last (Windows puts it there when the
/// device reports one; otherwise the last part is a number Windows made up).
std::optional<PanelIdentity> IdentifyWindowsInstanceId(std::string_view instanceId);

struct FoundPanel {
    /// The port to open: /dev/ttyACM0, COM3.
    std::string port;
    PanelIdentity identity;
    bool operator==(const FoundPanel&) const = default;
};

/// The panels among the terminals the kernel lists in `sysRoot`/class/tty, by the USB
/// device above each; their device files are in `devRoot`. Sorted by port.
std::vector<FoundPanel> FindPanelsInSysfs(const std::filesystem::path& sysRoot,
                                          const std::filesystem::path& devRoot);

/// The identity of the USB device behind the terminal `port` names (/dev/ttyACM0), looked up
/// in `sysRoot`; none when it is no panel, or not known.
std::optional<PanelIdentity> IdentifyPortInSysfs(const std::filesystem::path& sysRoot,
                                                 const std::filesystem::path& port);

/// The system's panels: sysfs on Linux, the COM ports' instance ids on Windows.
std::vector<FoundPanel> FindPanels();

/// What the system tells of a port the user named, when anything.
std::optional<PanelIdentity> IdentifyPort(const std::string& port);

} // namespace corvatine::panel

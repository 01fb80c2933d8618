#include "output/PanelSearch.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <system_error>

namespace corvatine::panel {

namespace {

namespace fs = std::filesystem;

/// How far above a terminal's device its USB device may be: the interface (ttyACM), or the
/// interface's port (ttyUSB), then the device.
constexpr int kMostLevelsUp = 4;

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::uint16_t HexId(const fs::path& file) {
    const std::string text = FirstLine(file);
    std::uint16_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return value;
}

/// The panel identity of the USB device above the terminal `sysRoot`/class/tty/`name`.
std::optional<PanelIdentity> IdentityOfTerminal(const fs::path& sysRoot, const std::string& name) {
    std::error_code failed;
    fs::path device = fs::canonical(sysRoot / "class" / "tty" / name / "device", failed);
    if (failed) {
        return std::nullopt;
    }
    const fs::path root = fs::canonical(sysRoot, failed);
    for (int level = 0; level < kMostLevelsUp && !failed; ++level) {
        if (fs::exists(device / "idVendor", failed)) {
            return IdentifyUsbDevice(FirstLine(device / "serial"), HexId(device / "idVendor"),
                                     HexId(device / "idProduct"));
        }
        if (device == root || !device.has_relative_path()) {
            break;
        }
        device = device.parent_path();
    }
    return std::nullopt;
}

/// The names the kernel gives USB serial ports: CDC-ACM (the panels) and USB-serial bridges.
bool IsUsbSerialName(const std::string& name) {
    return name.starts_with("ttyACM") || name.starts_with("ttyUSB");
}

} // namespace

std::vector<FoundPanel> FindPanelsInSysfs(const fs::path& sysRoot, const fs::path& devRoot) {
    std::vector<FoundPanel> found;
    std::error_code failed;
    for (fs::directory_iterator entry(sysRoot / "class" / "tty", failed), end;
         !failed && entry != end; entry.increment(failed)) {
        const std::string name = entry->path().filename().string();
        if (!IsUsbSerialName(name)) {
            continue;
        }
        if (const std::optional<PanelIdentity> identity = IdentityOfTerminal(sysRoot, name)) {
            found.push_back({(devRoot / name).string(), *identity});
        }
    }
    std::ranges::sort(found, {}, &FoundPanel::port);
    return found;
}

std::optional<PanelIdentity> IdentifyPortInSysfs(const fs::path& sysRoot, const fs::path& port) {
    std::error_code failed;
    const fs::path device = fs::canonical(port, failed);
    return IdentityOfTerminal(sysRoot, (failed ? port : device).filename().string());
}

std::vector<FoundPanel> FindPanels() { return FindPanelsInSysfs("/sys", "/dev"); }

std::optional<PanelIdentity> IdentifyPort(const std::string& port) {
    return IdentifyPortInSysfs("/sys", port);
}

} // namespace corvatine::panel

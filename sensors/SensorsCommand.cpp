// corvatine-sensors: prints every live reading this machine offers, so that a user knows
// which identifiers to put in the [SENSORS] show line of settings.ini.

#include "sensors/Libsensors.h"
#include "sensors/LiveSensors.h"
#include "sensors/MachineTree.h"
#include "sensors/SensorNaming.h"
#include "sensors/SensorsCommandLine.h"
#include "sensors/SensorsListing.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsLocation.h"

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>

using namespace corvatine;
namespace fs = std::filesystem;

namespace {

/// The longest the listing waits for the hardware.
constexpr std::chrono::seconds kReadingTimeout{3};

std::optional<std::string> ShowLine(const fs::path& settingsFile) {
    constexpr std::string_view kMissing = "\n";
    std::string show = ReadProfileString(settingsFile, "SENSORS", "show", kMissing);
    return show == kMissing ? std::nullopt : std::optional(show);
}

/// The machine's readings, or those of the tree under --root; nothing when that tree
/// cannot be shown, which is said on standard error.
std::shared_ptr<LiveSensors> OpenSensors(const SensorsCommandLine& request,
                                         const fs::path& userConfigDirectory) {
    std::vector<fs::path> config;
    fs::path procRoot = "/";
    if (request.root) {
        std::string failure;
        if (!ShowMachineTree(*request.root, failure)) {
            std::cerr << "corvatine-sensors: --root " << request.root->string() << ": " << failure
                      << '\n';
            return nullptr;
        }
        config = SensorsConfigFiles(*request.root / "etc", {});
        procRoot = *request.root;
    } else {
        config = SensorsConfigFiles("/etc", UserSensorsConfig(userConfigDirectory));
    }
    RaiseOpenFileLimit();
    std::shared_ptr<HardwareMonitor> monitor;
    try {
        monitor = OpenLibsensors(config, [](const std::string& problem) {
            std::cerr << "corvatine-sensors: " << problem << '\n';
        });
    } catch (const LibsensorsError& error) {
        std::cerr << "corvatine-sensors: no hardware monitors: " << error.what() << '\n';
    }
    return std::make_shared<LiveSensors>(std::move(monitor), procRoot);
}

void ReportMissingChoices(const LiveSensors& sensors, const fs::path& settings) {
    if (settings.empty()) {
        return;
    }
    if (const auto show = ShowLine(settings)) {
        for (const std::string& id : MissingIds(sensors, ParseSensorChoice(*show))) {
            std::cerr << "corvatine-sensors: " << settings.string() << " shows " << id
                      << ", which this machine does not have\n";
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // The time of day in the user's own format, as the program's clock shows it.
    std::setlocale(LC_ALL, "");
    const SensorsCommandLine request =
        ParseSensorsCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
    if (request.action != SensorsCommandLine::Action::List) {
        std::ostream& out =
            request.action == SensorsCommandLine::Action::Refuse ? std::cerr : std::cout;
        out << request.text;
        return out.flush().good() ? SensorsCommandStatus(request.action) : 1;
    }

    const fs::path userConfigDirectory =
        UserConfigDirectory([](const char* name) { return std::getenv(name); });
    const std::shared_ptr<LiveSensors> sensors = OpenSensors(request, userConfigDirectory);
    if (sensors == nullptr) {
        return 1;
    }
    ReportMissingChoices(
        *sensors, request.settings.value_or(userConfigDirectory.empty()
                                                ? fs::path()
                                                : userConfigDirectory / "corvatine/settings.ini"));
    const std::vector<ListedReading> readings = ReadEveryReading(sensors, kReadingTimeout);
    std::cout << (request.json ? ReadingsJson(readings) : ReadingsTable(readings));
    if (!std::cout.flush().good()) {
        std::cerr << "corvatine-sensors: cannot write the list: " << std::strerror(errno) << '\n';
        return 1;
    }
    return 0;
}

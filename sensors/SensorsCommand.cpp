// corvatine-sensors: prints every live reading this machine offers, so that a user knows
// which identifiers to put in the [SENSORS] show line of settings.ini.

#include "platform/KnownFolders.h"
#include "sensors/HiveFile.h"
#include "sensors/Libsensors.h"
#include "sensors/LiveSensors.h"
#include "sensors/MachineTree.h"
#include "sensors/ReadingProcess.h"
#include "sensors/SensorNaming.h"
#include "sensors/SensorsCommandLine.h"
#include "sensors/SensorsListing.h"
#include "settings/ProfileFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include <langinfo.h>
#include <unistd.h>

using namespace corvatine;
namespace fs = std::filesystem;

namespace {

/// The longest the listing waits for the hardware, from the command's start.
constexpr std::chrono::seconds kReadingTimeout{3};

/// How long the reading process may take to start and list before its first round.
constexpr std::chrono::seconds kProcessStart{1};

/// CPU use is a share of time between two samples; this long apart it is worth reading.
constexpr std::chrono::milliseconds kCpuSampleGap{250};

/// The watching mode: the readings another process asks for, until it is gone.
[[noreturn]] void Watch(const SensorsCommandLine& request) {
    RaiseOpenFileLimit();
    std::shared_ptr<HardwareMonitor> monitor;
    try {
        monitor = OpenLibsensors(request.configFiles);
    } catch (const LibsensorsError&) {
        // The other process, which listed the readings, has said why.
    }
    // The roles are the other process's business: no fan is read for them here.
    const auto sensors = std::make_shared<LiveSensors>(
        std::move(monitor), request.procRoot, platform::LocalTimeNow,
        [](const std::vector<std::string>& keys, ReadingRounds::Clock::duration) {
            return std::vector<bool>(keys.size(), false);
        });
    if (request.firstRound.count() > 0 && sensors->Find(kCpuUseId)) {
        std::this_thread::sleep_for(request.firstRound);
    }
    ServeReadings(sensors, STDIN_FILENO, STDOUT_FILENO);
}

/// The machine's readings, or those of the tree under --root, read by `process`; nothing
/// when that tree cannot be shown, which is said on standard error.
std::shared_ptr<LiveSensors> OpenSensors(const SensorsCommandLine& request,
                                         const fs::path& userConfigDirectory,
                                         std::unique_ptr<ReadingProcess>& process) {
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
        // No limit is listed, and none read here.
        monitor = OpenLibsensors(
            config,
            [](const std::string& problem) {
                std::cerr << "corvatine-sensors: " << problem << '\n';
            },
            HardwareLimits::Skipped);
    } catch (const LibsensorsError& error) {
        std::cerr << "corvatine-sensors: no hardware monitors: " << error.what() << '\n';
    }
    // The reads go to a process of their own, started from this very program, which this
    // one leaves behind when a read the kernel cannot interrupt holds it.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    process =
        std::make_unique<ReadingProcess>(self, WatchArguments(procRoot, config, kCpuSampleGap));
    ReadingProcess& reading = *process;
    return std::make_shared<LiveSensors>(
        std::move(monitor), procRoot, platform::LocalTimeNow,
        [&reading](const std::vector<std::string>& keys, ReadingRounds::Clock::duration deadline) {
            reading.Read(keys);
            reading.WaitForRound(kProcessStart + kCpuSampleGap +
                                 deadline *
                                     static_cast<int>(std::min<std::size_t>(keys.size(), 4)));
            std::vector<bool> turning;
            for (const std::string& key : keys) {
                const LiveReading fan = reading.Latest(key);
                turning.push_back(fan.flag != ReadingFlag::Fault &&
                                  fan.flag != ReadingFlag::NotRead && fan.value.value_or(0) > 0);
            }
            return turning;
        });
}

/// Why a settings file cannot be read, or nothing when it was (or is missing and
/// `missingIsRead`).
std::optional<std::string> Unread(const ProfileFileText& settings, bool missingIsRead) {
    switch (settings.state()) {
    case ProfileFileText::State::Missing:
        return missingIsRead ? std::nullopt : std::optional<std::string>("no such file");
    case ProfileFileText::State::Refused:
        return "cannot be read";
    case ProfileFileText::State::TooLarge:
        return "larger than " + std::to_string(kMaxHiveFileBytes / (1024 * 1024)) + " MiB";
    case ProfileFileText::State::Read:
        break;
    }
    return std::nullopt;
}

void ReportMissingChoices(const LiveSensors& sensors, const fs::path& file,
                          const ProfileFileText& settings) {
    constexpr std::string_view kMissing = "\n";
    const std::string show = settings.String("SENSORS", "show", kMissing);
    if (show == kMissing) {
        return;
    }
    for (const std::string& id : MissingIds(sensors, ParseSensorChoice(show))) {
        std::cerr << "corvatine-sensors: " << file.string() << " shows " << id
                  << ", which this machine does not have\n";
    }
}

} // namespace

int main(int argc, char** argv) {
    const auto readBy = std::chrono::steady_clock::now() + kReadingTimeout;
    // The time of day in the user's own format, as the program's clock shows it.
    std::setlocale(LC_ALL, "");
    const SensorsCommandLine request =
        ParseSensorsCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
    if (request.action == SensorsCommandLine::Action::Watch) {
        Watch(request);
    }
    if (request.action != SensorsCommandLine::Action::List) {
        std::ostream& out =
            request.action == SensorsCommandLine::Action::Refuse ? std::cerr : std::cout;
        out << request.text;
        return out.flush().good() ? SensorsCommandStatus(request.action) : 1;
    }

    const fs::path userConfigDirectory =
        platform::UserConfigDirectory([](const char* name) { return std::getenv(name); });
    const fs::path settingsFile = request.settings.value_or(
        userConfigDirectory.empty() ? fs::path() : userConfigDirectory / "corvatine/settings.ini");
    const ProfileFileText settings =
        settingsFile.empty() ? ProfileFileText() : ProfileFileText::Read(settingsFile);
    // A file named on the command line is meant to be there; the user's own may not be yet.
    if (const auto unread = Unread(settings, !request.settings)) {
        std::cerr << "corvatine-sensors: " << (request.settings ? "--settings " : "")
                  << settingsFile.string() << ": " << *unread << '\n';
        if (request.settings) {
            return 1;
        }
    }
    std::unique_ptr<ReadingProcess> process;
    const std::shared_ptr<LiveSensors> sensors = OpenSensors(request, userConfigDirectory, process);
    if (sensors == nullptr) {
        return 1;
    }
    ReportMissingChoices(*sensors, settingsFile, settings);
    const std::vector<ListedReading> readings =
        ReadEveryReading(*sensors, *process,
                         std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::max(readBy - std::chrono::steady_clock::now(),
                                      std::chrono::steady_clock::duration::zero())));
    // JSON is UTF-8 whatever the terminal; the table is in the terminal's own characters.
    std::cout << (request.json ? ReadingsJson(readings)
                               : InCharset(ReadingsTable(readings), nl_langinfo(CODESET)));
    if (!std::cout.flush().good()) {
        std::cerr << "corvatine-sensors: cannot write the list: " << std::strerror(errno) << '\n';
        return 1;
    }
    return 0;
}

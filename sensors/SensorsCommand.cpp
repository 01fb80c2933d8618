// corvatine-sensors: prints every live reading this machine offers, so that a user knows
// which identifiers to put in the [SENSORS] show line of settings.ini.

#include "sensors/Libsensors.h"
#include "sensors/LiveSensors.h"
#include "sensors/MachineTree.h"
#include "sensors/SensorText.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsLocation.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>

using namespace corvatine;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kVersion = "corvatine-sensors " CORVATINE_VERSION "\n";

constexpr std::string_view kUsage =
    "Usage: corvatine-sensors [--json] [--settings FILE] [--root DIR]\n"
    "Prints every reading Corvatine can show on this machine: its identifier, label, current\n"
    "text, chip and source file. Choose and order the lines in settings.ini, for example:\n"
    "  [SENSORS]\n"
    "  show=STIME,TCPU,FCPU,SCPUUTI\n"
    "--json           print an array of objects: id, label, text, value, unit, chip, source\n"
    "--settings FILE  name the identifiers of FILE's [SENSORS] show line this machine lacks\n"
    "                 (default: the user's corvatine/settings.ini)\n"
    "--root DIR       read the machine tree DIR (its sys/class, sys/devices, proc and etc)\n"
    "                 instead of this machine's; needs root or user namespaces\n"
    "--help           print this and exit\n"
    "--version        print the version and exit\n";

/// CPU use is a share of time between two samples; this long apart it is worth reading.
constexpr std::chrono::milliseconds kCpuSampleGap{250};
/// The longest the listing waits for the hardware.
constexpr std::chrono::seconds kReadingTimeout{3};

std::size_t Characters(std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count_if(
        text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Padded(std::string_view text, std::size_t width) {
    std::string padded(text);
    padded.append(width - std::min(width, Characters(text)), ' ');
    return padded;
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            std::array<char, 8> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\u%04x", byte);
            out += escaped.data();
        } else {
            out += c;
        }
    }
    return out + '"';
}

std::string JsonNumber(const std::optional<double>& value) {
    if (!value || !std::isfinite(*value)) {
        return "null";
    }
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(12);
    out << *value;
    return out.str();
}

std::optional<std::string> ShowLine(const fs::path& settingsFile) {
    constexpr std::string_view kMissing = "\n";
    std::string show = ReadProfileString(settingsFile, "SENSORS", "show", kMissing);
    return show == kMissing ? std::nullopt : std::optional(show);
}

struct Options {
    bool json = false;
    std::optional<fs::path> root;
    std::optional<fs::path> settings;
};

} // namespace

int main(int argc, char** argv) {
    // The time of day in the user's own format, as the program's clock shows it.
    std::setlocale(LC_ALL, "");
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if ((argument == "--root" || argument == "--settings") && i + 1 < argc) {
            (argument == "--root" ? options.root : options.settings) = argv[++i];
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "--help" || argument == "-h") {
            std::cout << kUsage;
            return std::cout.flush().good() ? 0 : 1;
        } else if (argument == "--version") {
            std::cout << kVersion;
            return std::cout.flush().good() ? 0 : 1;
        } else {
            std::cerr << "corvatine-sensors: "
                      << (argument == "--root" || argument == "--settings"
                              ? std::string(argument) + " needs a value"
                              : "unknown option " + std::string(argument))
                      << "\nTry 'corvatine-sensors --help' for more information.\n";
            return 2;
        }
    }

    std::vector<fs::path> config;
    fs::path procRoot = "/";
    const fs::path userConfigDirectory =
        UserConfigDirectory([](const char* name) { return std::getenv(name); });
    if (options.root) {
        std::string failure;
        if (!ShowMachineTree(*options.root, failure)) {
            std::cerr << "corvatine-sensors: --root " << options.root->string() << ": " << failure
                      << '\n';
            return 1;
        }
        config = SensorsConfigFiles(*options.root / "etc", {});
        procRoot = *options.root;
    } else {
        config = SensorsConfigFiles("/etc", UserSensorsConfig(userConfigDirectory));
    }
    RaiseOpenFileLimit();

    std::shared_ptr<HardwareMonitor> monitor;
    try {
        monitor = OpenLibsensors(config);
    } catch (const LibsensorsError& error) {
        std::cerr << "corvatine-sensors: no hardware monitors: " << error.what() << '\n';
    }
    // Shared with the reading thread, which a read that never comes back may keep.
    const auto sensors = std::make_shared<LiveSensors>(std::move(monitor), procRoot);
    const std::vector<LiveSensorInfo>& listed = sensors->List();

    const fs::path settings = options.settings.value_or(
        userConfigDirectory.empty() ? fs::path() : userConfigDirectory / "corvatine/settings.ini");
    if (!settings.empty()) {
        if (const auto show = ShowLine(settings)) {
            for (const std::string& id : MissingIds(*sensors, ParseSensorChoice(*show))) {
                std::cerr << "corvatine-sensors: " << settings.string() << " shows " << id
                          << ", which this machine does not have\n";
            }
        }
    }

    if (sensors->Find(kCpuUseId)) {
        std::this_thread::sleep_for(kCpuSampleGap);
    }
    auto values = std::make_shared<std::vector<std::optional<double>>>(listed.size());
    auto valuesMutex = std::make_shared<std::mutex>();
    std::vector<std::string> texts(listed.size());
    {
        ReadingRounds rounds(
            listed.size(),
            [sensors, values, valuesMutex](std::size_t which) {
                LiveReading reading = sensors->Read(which);
                const std::lock_guard lock(*valuesMutex);
                (*values)[which] = reading.value;
                return reading.text;
            },
            {.period = std::chrono::hours(1)});
        rounds.WaitForRound(kReadingTimeout);
        for (std::size_t i = 0; i < listed.size(); ++i) {
            texts[i] = rounds.Latest(i);
            if (texts[i].empty()) {
                texts[i] = kNotReadMark;
            }
        }
    }
    const std::lock_guard lock(*valuesMutex);
    if (options.json) {
        std::cout << "[";
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const LiveSensorInfo& info = listed[i];
            std::cout << (i == 0 ? "\n" : ",\n") << "  {\"id\": " << JsonString(info.id)
                      << ", \"label\": " << JsonString(info.sensorsLabel)
                      << ", \"text\": " << JsonString(texts[i])
                      << ", \"value\": " << JsonNumber((*values)[i])
                      << ", \"unit\": " << JsonString(info.unit)
                      << ", \"chip\": " << JsonString(info.chip)
                      << ", \"source\": " << JsonString(info.file) << "}";
        }
        std::cout << "\n]\n";
    } else {
        struct Row {
            std::string id, label, text, chip, source;
        };
        std::vector<Row> rows{{"ID", "LABEL", "TEXT", "CHIP", "SOURCE"}};
        for (std::size_t i = 0; i < listed.size(); ++i) {
            rows.push_back({listed[i].id, listed[i].label, texts[i], listed[i].chip,
                            listed[i].file});
        }
        std::array<std::size_t, 4> widths{};
        for (const Row& row : rows) {
            widths[0] = std::max(widths[0], Characters(row.id));
            widths[1] = std::max(widths[1], Characters(row.label));
            widths[2] = std::max(widths[2], Characters(row.text));
            widths[3] = std::max(widths[3], Characters(row.chip));
        }
        for (const Row& row : rows) {
            std::cout << Padded(row.id, widths[0] + 2) << Padded(row.label, widths[1] + 2)
                      << Padded(row.text, widths[2] + 2) << Padded(row.chip, widths[3] + 2)
                      << row.source << '\n';
        }
    }
    if (!std::cout.flush().good()) {
        std::cerr << "corvatine-sensors: cannot write the list: " << std::strerror(errno) << '\n';
        return 1;
    }
    return 0;
}

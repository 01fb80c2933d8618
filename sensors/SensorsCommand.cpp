// corvatine-sensors: prints every live reading this machine offers, so that a user knows
// which identifiers to put in the [SENSORS] show line of settings.ini.

#include "sensors/LiveSensors.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <iostream>
#include <string_view>
#include <thread>

using namespace corvatine;

namespace {

constexpr std::string_view kUsage =
    "Usage: corvatine-sensors [--root DIR]\n"
    "Prints every reading Corvatine can show on this machine: its identifier, label, current\n"
    "text and source. Choose and order the lines in settings.ini, for example:\n"
    "  [SENSORS]\n"
    "  show=STIME,TCPU,FCPU,SCPUUTI\n"
    "--root DIR  read DIR/sys and DIR/proc instead of /sys and /proc\n";

/// CPU use is a share of time between two samples; this long apart it is worth reading.
constexpr std::chrono::milliseconds kCpuSampleGap{250};

std::size_t Characters(std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count_if(
        text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Padded(std::string_view text, std::size_t width) {
    std::string padded(text);
    padded.append(width - std::min(width, Characters(text)), ' ');
    return padded;
}

} // namespace

int main(int argc, char** argv) {
    // The time of day in the user's own format, as the program's clock shows it.
    std::setlocale(LC_ALL, "");
    std::filesystem::path root = "/";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--root" && i + 1 < argc) {
            root = argv[++i];
        } else if (argument == "--help" || argument == "-h") {
            std::cout << kUsage;
            return 0;
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }

    LiveSensors sensors(root);
    const std::vector<LiveSensorInfo>& listed = sensors.List();
    if (std::ranges::any_of(listed,
                            [](const LiveSensorInfo& info) { return info.id == kCpuUseId; })) {
        std::this_thread::sleep_for(kCpuSampleGap);
    }
    struct Row {
        std::string id, label, text, source;
    };
    std::vector<Row> rows{{"ID", "LABEL", "TEXT", "SOURCE"}};
    for (std::size_t i = 0; i < listed.size(); ++i) {
        rows.push_back({listed[i].id, listed[i].label, sensors.Read(i), listed[i].source});
    }
    std::size_t idWidth = 0;
    std::size_t labelWidth = 0;
    std::size_t textWidth = 0;
    for (const Row& row : rows) {
        idWidth = std::max(idWidth, Characters(row.id));
        labelWidth = std::max(labelWidth, Characters(row.label));
        textWidth = std::max(textWidth, Characters(row.text));
    }
    for (const Row& row : rows) {
        std::cout << Padded(row.id, idWidth + 2) << Padded(row.label, labelWidth + 2)
                  << Padded(row.text, textWidth + 2) << row.source << '\n';
    }
    return std::cout.good() ? 0 : 1;
}

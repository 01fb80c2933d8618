// corvatine-sensors.exe: prints the readings Corvatine's screen would list now, from
// whichever sensor program runs, so that a user sees what each source gives and which
// identifiers to put in the [SENSORS] show line.

#include "sensors/SensorFeed.h"
#include "sensors/WindowsSensorKey.h"
#include "settings/ProfileFile.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>

using namespace corvatine;

namespace {

constexpr std::string_view kUsage =
    "Usage: corvatine-sensors [--settings FILE] [--source NAME] [--port N]\n"
    "Prints the readings Corvatine shows now: the source read, then for each reading its\n"
    "identifier, label and text.\n"
    "--settings FILE  take [SENSORS] source, port and show from FILE\n"
    "--source NAME    auto, everest, aida64, hwinfo, lhm or system (default: auto)\n"
    "--port N         LibreHardwareMonitor's web server's port on 127.0.0.1 (default: 8085)\n";

constexpr std::string_view SourceName(SensorSource source) {
    switch (source) {
    case SensorSource::Auto:
        return "auto";
    case SensorSource::Everest:
        return "everest";
    case SensorSource::Aida64:
        return "aida64";
    case SensorSource::Hwinfo:
        return "hwinfo";
    case SensorSource::Lhm:
        return "lhm";
    case SensorSource::System:
        return "system";
    }
    return "auto";
}

void Print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

std::string Narrow(const wchar_t* wide) {
    std::string utf8;
    for (; *wide != 0; ++wide) {
        utf8 += static_cast<char>(*wide < 0x80 ? *wide : '?');
    }
    return utf8;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::string sourceText;
    std::string portText;
    std::string showText;
    for (int i = 1; i < argc; ++i) {
        const std::wstring_view argument = argv[i];
        if (argument == L"--help") {
            Print(kUsage);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "corvatine-sensors: unknown option or missing value\n");
            return 2;
        }
        if (argument == L"--settings") {
            const std::filesystem::path file = argv[++i];
            sourceText = ReadProfileString(file, "SENSORS", "source", sourceText);
            portText = ReadProfileString(file, "SENSORS", "port", portText);
            showText = ReadProfileString(file, "SENSORS", "show", showText);
        } else if (argument == L"--source") {
            sourceText = Narrow(argv[++i]);
            if (!ParseSensorSource(sourceText)) {
                std::fprintf(stderr, "corvatine-sensors: unknown source %s\n", sourceText.c_str());
                return 2;
            }
        } else if (argument == L"--port") {
            portText = Narrow(argv[++i]);
        } else {
            std::fprintf(stderr, "corvatine-sensors: unknown option\n");
            return 2;
        }
    }

    auto backend = std::make_unique<WindowsSensorKey>(
        ReadWindowsSourceSettings(sourceText, portText, showText));
    WindowsSensorKey& key = *backend;
    RegistryReader reader(std::move(backend));
    std::vector<std::string> names;
    OpenSensorSource(reader, names);
    if (key.Source() &&
        (*key.Source() == SensorSource::System || *key.Source() == SensorSource::Lhm)) {
        // The server is asked on a thread of its own: a listing taken once gives it its
        // deadline, then looks again.
        key.WaitForServer(std::chrono::milliseconds(1000));
        OpenSensorSource(reader, names);
    }
    if (!key.Source()) {
        Print("source: none\n");
        return 1;
    }
    // CPU use is a share of time between two samples; this long apart it is worth reading.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    Print("source: ");
    Print(SourceName(*key.Source()));
    Print("\n");
    std::map<std::string, std::string, NoCaseLess> labels;
    for (const std::string& name : names) {
        if (name.starts_with("Label.")) {
            reader.ReadString(name);
            labels[name.substr(6)] = std::string(reader.Data());
        }
    }
    for (const std::string& name : names) {
        if (!name.starts_with("Value.")) {
            continue;
        }
        const std::string id = name.substr(6);
        reader.ReadString(name);
        std::string line = id;
        line.append(id.size() < 8 ? 8 - id.size() : 1, ' ');
        const std::string& label = labels[id];
        line += label;
        const std::size_t labelWidth = CountCharacters(label);
        line.append(labelWidth < 28 ? 28 - labelWidth : 1, ' ');
        line += reader.Data();
        line += '\n';
        Print(line);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

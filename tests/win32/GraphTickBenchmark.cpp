// The once-a-second work of the Win32 window's graph mode, as the Linux benchmark of the Qt
// window measures it: one tick with 4 and with 30 readings (about seven lines fit on the
// screen), on a picture the size of the screen and on a large photo of which only the
// top-left corner is ever seen. The tick is the window's own, run by its timer message.
//
// Usage: bench_graph_tick_windows SMALL.jpg LARGE.jpg [benchmark options]
// (run in a throw-away Wine prefix: it rewrites the sensor key and writes settings.ini
// beside itself).

#include "sensors/SensorFeed.h"
#include "settings/Settings.h"
#include "settings/SettingsLocation.h"
#include "shared/TickLines.h"
#include "win32/MainWindow.h"

#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

using namespace corvatine;

namespace {

std::string gPictures[2];

constexpr wchar_t kSensorKey[] = L"Software\\Lavalys\\EVEREST\\SensorValues";

/// The sensor key with `count` readings, named as the Linux benchmark names them.
bool WriteReadings(int count) {
    RegDeleteTreeW(HKEY_CURRENT_USER, kSensorKey);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kSensorKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const wchar_t* kinds[] = {L"VTEMP", L"VFAN", L"VVOLT", L"VCPU", L"VPWR"};
    bool written = true;
    for (int i = 0; i < count; ++i) {
        const std::wstring name =
            kinds[i % 5] + std::to_wstring(i % 10) + L"Sensor" + std::to_wstring(i);
        wchar_t value[32];
        std::swprintf(value, 32, L"%.1f", 20 + i * 3.7);
        written = written &&
                  RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                 static_cast<DWORD>((wcslen(value) + 1) * 2)) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return written;
}

void GraphTick(benchmark::State& state) {
    const std::string& picture = gPictures[state.range(0)];
    const int readings = static_cast<int>(state.range(1));
    Settings settings;
    settings.logo1 = picture;
    SaveSettings(LocateSettingsOfThisProgram({}).readAtStart, settings);
    if (!WriteReadings(readings)) {
        state.SkipWithError("the sensor key cannot be written");
        return;
    }
    win32::MainWindow window(GetModuleHandleW(nullptr));
    // On the screen: hidden, with nothing taking frames, a tick reads the readings and draws
    // nothing.
    window.show(SW_SHOWNOACTIVATE);
    const auto tick = [&window] { SendMessageW(window.handle(), WM_TIMER, 2, 0); };
    tick();
    for (auto _ : state) {
        tick();
    }
    state.SetLabel(picture + ", " + std::to_string(readings) + " readings");
}

// The part of a tick that reads the readings, alone: under Wine each registry call is a
// round trip to the Wine server.
void ReadingsOfATick(benchmark::State& state) {
    const int readings = static_cast<int>(state.range(0));
    if (!WriteReadings(readings)) {
        state.SkipWithError("the sensor key cannot be written");
        return;
    }
    RegistryReader key(MakeCurrentUserRegistry());
    std::vector<std::string> names;
    OpenSensorSource(key, names);
    const std::vector<ShownReading> shown;
    std::vector<TrackedLevel> levels;
    TickReadings tickReadings{key, names, shown, TemperatureUnit::Celsius, levels};
    std::size_t characters = 0;
    for (auto _ : state) {
        ForEachGraphLine(
            tickReadings, true, 0, 0,
            [&](int, int, const std::string& line, ReadingLevel) { characters += line.size(); });
    }
    benchmark::DoNotOptimize(characters);
}

BENCHMARK(ReadingsOfATick)->Arg(4)->Arg(30)->Unit(benchmark::kMicrosecond);

// The floor under ReadingsOfATick: one RegQueryValueExW a reading into a buffer kept, and
// nothing else, so that the rest of a reading's cost shows.
void RegistryCallsAlone(benchmark::State& state) {
    const int readings = static_cast<int>(state.range(0));
    if (!WriteReadings(readings)) {
        state.SkipWithError("the sensor key cannot be written");
        return;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSensorKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        state.SkipWithError("the sensor key cannot be opened");
        return;
    }
    std::vector<std::wstring> names;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        if (RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name, length);
    }
    BYTE data[256];
    for (auto _ : state) {
        for (const std::wstring& each : names) {
            DWORD type = 0;
            DWORD size = sizeof data;
            RegQueryValueExW(key, each.c_str(), nullptr, &type, data, &size);
        }
    }
    RegCloseKey(key);
}

BENCHMARK(RegistryCallsAlone)->Arg(4)->Arg(30)->Unit(benchmark::kMicrosecond);

BENCHMARK(GraphTick)->Args({0, 4})->Args({0, 30})->Args({1, 30})->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SMALL.jpg LARGE.jpg [benchmark options]\n", argv[0]);
        return 2;
    }
    gPictures[0] = argv[1];
    gPictures[1] = argv[2];
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

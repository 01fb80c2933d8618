// The readings taken in a process of their own (corvatine-sensors --watch): what its rounds
// carry, the sensor key and its catalog read through it, its replacement when it stops
// answering, and corvatine-sensors ending on time while reads hang that ignore the kernel's
// interrupts and reads that honour them. The fixture machines are shown to libsensors in a
// private mount namespace; skipped (exit status 77) where there is none.

#include "sensors/ReadingProcess.h"
#include "../HangingFile.h"
#include "../TemporaryDirectory.h"
#include "sensors/Libsensors.h"
#include "sensors/LiveSensors.h"
#include "sensors/MachineTree.h"
#include "sensors/SensorFeed.h"
#include "sensors/SensorText.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvatine;
using corvatine::testing::HangingFile;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path kFixtures = fs::path(CORVATINE_TEST_DATA) / "hwmon";

std::tm TwoPast() {
    std::tm time{};
    time.tm_hour = 14;
    time.tm_min = 5;
    time.tm_sec = 7;
    return time;
}

void ShowOrSkip(const fs::path& root) {
    std::string error;
    if (!ShowMachineTree(root, error)) {
        std::cerr << "no private mount namespace here (" << error << "): skipped\n";
        std::_Exit(77);
    }
}

std::shared_ptr<LiveSensors> Machine(const fs::path& root,
                                     HardwareLimits limits = HardwareLimits::Read) {
    ShowOrSkip(root);
    return std::make_shared<LiveSensors>(
        OpenLibsensors(SensorsConfigFiles(root / "etc", {}), {}, limits), root, TwoPast);
}

std::shared_ptr<ReadingProcess> ProcessFor(const fs::path& root,
                                           ReadingProcess::Timing timing = {}) {
    return std::make_shared<ReadingProcess>(
        CORVATINE_SENSORS_PROGRAM, WatchArguments(root, SensorsConfigFiles(root / "etc", {})),
        timing);
}

std::vector<std::string> Lines(RegistryReader& key) {
    std::vector<std::string> names;
    OpenSensorSource(key, names);
    std::vector<std::string> lines;
    for (const std::string& name : names) {
        if (name.starts_with("Value.")) {
            lines.push_back(FormatSensorLine(key, name, true, ' '));
        }
    }
    return lines;
}

/// Waits up to `limit` for `ready`; whether it came.
template <typename Ready> bool WaitFor(Ready ready, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

} // namespace

TEST_CASE("a round's line carries a reading's key, flag, number and text whatever they hold") {
    struct Case {
        std::string key;
        LiveReading reading;
    };
    const Case cases[] = {
        {"coretemp/temp1", {"41\u00B0C", 41.0, ReadingFlag::None}},
        {"nct6798/in0", {"1.26V", 1.262, ReadingFlag::None}},
        {"lm90@9-4c/temp2", {"FAULT", std::nullopt, ReadingFlag::Fault}},
        {"nct6798/intrusion0", {"ALARM", 1.0, ReadingFlag::Alarm}},
        {"nct6798/beep_enable", {"", std::nullopt, ReadingFlag::NoValue}},
        {"slow/temp1", {"N/A", std::nullopt, ReadingFlag::NotRead}},
        {"k10temp/temp1", {"-62\u00B0C", -62.125, ReadingFlag::None}},
        // A device's serial number may hold anything.
        {"usbfan@a\tb\\n\nc/fan1", {"a\tb\\\n", 0.1, ReadingFlag::None}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.key);
        const std::string line = RoundLine(c.key, c.reading);
        CHECK(line.find('\n') == std::string::npos);
        const auto parsed = ParseRoundLine(line);
        REQUIRE(parsed.has_value());
        CHECK(parsed->first == c.key);
        CHECK(parsed->second.text == c.reading.text);
        CHECK(parsed->second.value == c.reading.value);
        CHECK(parsed->second.flag == c.reading.flag);
    }
    for (const std::string_view line :
         {"", "coretemp/temp1", "coretemp/temp1\t-\t41", "\t-\t41\t41C",
          "coretemp/temp1\tX\t41\t41C", "coretemp/temp1\t-\t4x1\t41C", "coretemp/temp1\t--\t\t"}) {
        CAPTURE(line);
        CHECK_FALSE(ParseRoundLine(line).has_value());
    }
}

TEST_CASE("the sensor key read in a process of its own shows what it shows read here") {
    const fs::path root = kFixtures / "desktop";
    const auto sensors = Machine(root);
    std::vector<std::string> ids;
    for (const LiveSensorInfo& info : sensors->List()) {
        // CPU use is a share since the process's own listing: no number of the fixture's.
        if (info.key != kCpuUseKey) {
            ids.push_back(info.id);
        }
    }
    std::ostringstream warnings;
    RegistryReader here(std::make_unique<LiveSensorRegistry>(sensors, ids, warnings,
                                                             ReadingRounds::Timing{}, TwoPast));
    RegistryReader apart(std::make_unique<LiveSensorRegistry>(
        sensors, ids, warnings, ReadingRounds::Timing{}, TwoPast, ProcessFor(root)));
    const std::vector<std::string> lines = Lines(here);
    REQUIRE(lines.size() == ids.size());
    CHECK(lines[2] == "TCPU    41\u00B0C");
    CHECK(Lines(apart) == lines);
    CHECK(warnings.str().empty());
}

TEST_CASE("a reading process that stops answering is replaced, its readings not read meanwhile") {
    const fs::path root = kFixtures / "desktop";
    ShowOrSkip(root);
    ReadingProcess process(CORVATINE_SENSORS_PROGRAM,
                           WatchArguments(root, SensorsConfigFiles(root / "etc", {})),
                           {.silence = 1500ms, .restart = 100ms});
    process.Read({"coretemp/temp1", "nct6798/fan2", "nosuch/temp9"});
    REQUIRE(process.WaitForRound(3s));
    CHECK(process.Latest("coretemp/temp1").text == "41\u00B0C");
    CHECK(process.Latest("coretemp/temp1").value == 41.0);
    CHECK(process.Latest("nct6798/fan2").text == "1875");
    CHECK(process.Latest("nosuch/temp9").text == "N/A");
    CHECK(process.Started() == 1);

    // Stopped, it sends nothing: its readings go to N/A, and another one takes over.
    const int stopped = process.Running();
    REQUIRE(stopped > 0);
    REQUIRE(::kill(stopped, SIGSTOP) == 0);
    CHECK(WaitFor([&] { return process.Latest("coretemp/temp1").text == "N/A"; }, 3s));
    CHECK(WaitFor([&] { return process.Running() != stopped && process.Running() > 0; }, 3s));
    CHECK(process.Started() == 2);
    CHECK(WaitFor([&] { return process.Latest("coretemp/temp1").text == "41\u00B0C"; }, 3s));
    CHECK(process.Latest("nct6798/fan2").text == "1875");
    // The one stopped was killed.
    CHECK(WaitFor([&] { return ::kill(stopped, 0) != 0; }, 3s));

    // One that ends is started again.
    const int running = process.Running();
    REQUIRE(::kill(running, SIGKILL) == 0);
    CHECK(WaitFor([&] { return process.Started() == 3; }, 3s));
    CHECK(WaitFor([&] { return process.Latest("coretemp/temp1").text == "41\u00B0C"; }, 3s));
}

TEST_CASE("a reading process that never answers is started again less and less often") {
    for (const char* program : {"/bin/sleep", "/bin/true"}) {
        CAPTURE(program);
        ReadingProcess process(program, {"1000"}, {.silence = 300ms, .restart = 100ms});
        process.Read({"coretemp/temp1"});
        CHECK_FALSE(process.WaitForRound(2500ms));
        // Waits of 0.1, 0.2, 0.4, 0.8 s and more between them: four starts at most, where
        // one every 0.1 s after each end would have made six or more.
        CHECK(process.Started() >= 2);
        CHECK(process.Started() <= 4);
        CHECK(process.Latest("coretemp/temp1").text == "N/A");
    }
}

TEST_CASE("a reading's limits go in a line of their own, whatever they hold") {
    const ReadingLimits cases[] = {
        {"coretemp/temp1", 80.0, 100.0},
        {"k10temp/temp1", std::nullopt, 95.5},
        {"nvme@0100/temp1", -273.15, std::nullopt},
        {"usbfan@a\tb/temp1", 1e-3, 1e6},
    };
    for (const ReadingLimits& limits : cases) {
        CAPTURE(limits.key);
        const auto parsed = ParseLimitsLine(LimitsLine(limits));
        REQUIRE(parsed.has_value());
        CHECK(parsed->key == limits.key);
        CHECK(parsed->warning == limits.warning);
        CHECK(parsed->critical == limits.critical);
        // No round's line is taken for one.
        CHECK_FALSE(ParseRoundLine(LimitsLine(limits)).has_value());
    }
    for (const std::string_view line :
         {"!", "!\t\t80\t100", "!\tcoretemp/temp1\t80", "!\tcoretemp/temp1\t8o\t100",
          "?\tcoretemp/temp1\t80\t100"}) {
        CAPTURE(line);
        CHECK_FALSE(ParseLimitsLine(line).has_value());
    }
}

TEST_CASE("the catalog offers every reading with the hardware's limits, and reads what is chosen") {
    const fs::path root = kFixtures / "desktop";
    // The limits are read by the reading process, not in this one.
    const auto sensors = Machine(root, HardwareLimits::Skipped);
    REQUIRE(sensors->Find("coretemp/temp1"));
    CHECK_FALSE(sensors->List()[*sensors->Find("coretemp/temp1")].warning.has_value());
    std::ostringstream warnings;
    auto registry = std::make_unique<LiveSensorRegistry>(
        sensors, std::nullopt, warnings, ReadingRounds::Timing{}, TwoPast, ProcessFor(root));
    ReadingsCatalog* catalog = registry->Catalog();
    RegistryReader key(std::move(registry));
    REQUIRE(catalog != nullptr);
    const std::vector<OfferedReading>& offered = catalog->Offered();
    REQUIRE(offered.size() == sensors->List().size());
    const auto place = [&](std::string_view wanted) {
        const auto found = std::ranges::find(offered, wanted, &OfferedReading::key);
        REQUIRE(found != offered.end());
        return static_cast<std::size_t>(found - offered.begin());
    };
    const OfferedReading& cpu = offered[place("coretemp/temp1")];
    CHECK(cpu.valueName == "Value.TCPU");
    CHECK(cpu.screenName == "TCPU");
    CHECK(cpu.label == "Package id 0");
    CHECK(cpu.chip == "coretemp-isa-0000");
    CHECK(cpu.warning == 80.0);
    CHECK(cpu.critical == 100.0);
    // No limits in the hardware, none offered.
    CHECK_FALSE(offered[place("coretemp/temp2")].warning.has_value());
    CHECK_FALSE(offered[place("nct6798/fan2")].critical.has_value());

    // The default choice first.
    std::vector<std::string> names;
    OpenSensorSource(key, names);
    CHECK(names == std::vector<std::string>{"Label.STIME", "Value.STIME", "Label.TCPU",
                                            "Value.TCPU", "Label.FAN2", "Value.FAN2",
                                            "Label.SCPUUTI", "Value.SCPUUTI", "Label.SMEMUTI",
                                            "Value.SMEMUTI"});
    // A slow start (a sanitizer's) may leave the first round for later: empty until then.
    CHECK(WaitFor([&] { return catalog->LiveText(place("coretemp/temp1")) == "41\u00B0C"; }, 3s));
    const std::size_t core3 = place("coretemp/temp5");
    const std::size_t volts = place("nct6798/in2");
    CHECK(catalog->LiveText(core3).empty());

    // Chosen in another order: the key's values follow.
    catalog->Show(std::vector<std::size_t>{volts, place("system/time"), core3});
    OpenSensorSource(key, names);
    CHECK(names == std::vector<std::string>{"Label.IN2", "Value.IN2", "Label.STIME", "Value.STIME",
                                            "Label.CORE3", "Value.CORE3"});
    CHECK(WaitFor(
        [&] { return FormatSensorLine(key, "Value.CORE3", true, ' ') == "CORE3   42\u00B0C"; },
        3s));
    CHECK(FormatSensorLine(key, "Value.STIME", true, ' ').find("14:05:07") != std::string::npos);
    CHECK(catalog->LiveText(place("coretemp/temp1")).empty());

    // Rows a dialog shows are read beside, the key's values staying as they are.
    const std::size_t cpuTin = place("nct6798/temp2");
    catalog->Watch({cpuTin, place("coretemp/temp1")});
    CHECK(WaitFor([&] { return catalog->LiveText(cpuTin) == "46\u00B0C"; }, 3s));
    CHECK(catalog->LiveText(place("coretemp/temp1")) == "41\u00B0C");
    CHECK(catalog->LiveText(volts) == "3.36V");
    OpenSensorSource(key, names);
    CHECK(names.size() == 6);
    catalog->Watch({});
    CHECK(catalog->LiveText(cpuTin).empty());

    catalog->Show(std::nullopt);
    OpenSensorSource(key, names);
    CHECK(names.size() == 10);
    CHECK(names[3] == "Value.TCPU");
}

TEST_CASE("corvatine-sensors ends on time while ten reads hang, whether or not they honour "
          "interrupts") {
#ifndef CORVATINE_BLOCKING_FILE
    MESSAGE("built without libfuse3: the hanging attributes were not tried");
#else
    for (const auto interrupts :
         {HangingFile::Interrupts::Ignored, HangingFile::Interrupts::Honoured}) {
        CAPTURE(interrupts == HangingFile::Interrupts::Ignored);
        testing::TemporaryDirectory copy;
        const fs::path root = copy.path() / "machine";
        fs::copy(kFixtures / "desktop", root,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        const fs::path board = fs::canonical(root / "sys/class/hwmon/hwmon3");
        const fs::path cpu = fs::canonical(root / "sys/class/hwmon/hwmon2");
        const fs::path files[] = {board / "in0_input",   board / "in1_input",
                                  board / "in2_input",   board / "in3_input",
                                  board / "in4_input",   board / "temp1_input",
                                  board / "temp2_input", board / "temp3_input",
                                  board / "temp7_input", cpu / "temp5_input"};
        std::vector<std::unique_ptr<HangingFile>> hanging;
        for (const fs::path& file : files) {
            hanging.push_back(std::make_unique<HangingFile>(CORVATINE_BLOCKING_FILE, file,
                                                            copy.path() / "gate", interrupts));
            if (!hanging.back()->Mounted()) {
                MESSAGE("no FUSE here: the hanging attributes were not tried");
                return;
            }
        }
        // ThreadSanitizer's own second at the end of a process is no part of the command's.
        const char* sanitizer = std::getenv("TSAN_OPTIONS");
        ::setenv("TSAN_OPTIONS",
                 ((sanitizer != nullptr ? std::string(sanitizer) + ":" : "") + "atexit_sleep_ms=0")
                     .c_str(),
                 1);
        const fs::path output = copy.path() / "listing.txt";
        const auto started = std::chrono::steady_clock::now();
        const pid_t command = ::fork();
        REQUIRE(command >= 0);
        if (command == 0) {
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, STDOUT_FILENO);
            ::execl(CORVATINE_SENSORS_PROGRAM, CORVATINE_SENSORS_PROGRAM, "--root", root.c_str(),
                    nullptr);
            ::_exit(127);
        }
        int status = -1;
        const bool ended =
            WaitFor([&] { return ::waitpid(command, &status, WNOHANG) == command; }, 8s);
        const auto took = std::chrono::steady_clock::now() - started;
        // Let go before anything can fail, so that nothing is left hanging.
        for (auto& file : hanging) {
            file->LetGo();
        }
        if (!ended) {
            ::waitpid(command, &status, 0);
        }
        REQUIRE(ended);
        CHECK(WIFEXITED(status));
        CHECK(WEXITSTATUS(status) == 0);
        // Three seconds for the readings, and the end within one more.
        CHECK(took < 4s);
        std::ifstream listing(output);
        const std::string text((std::istreambuf_iterator<char>(listing)),
                               std::istreambuf_iterator<char>());
        CAPTURE(text);
        const auto line = [&](std::string_view key) {
            const std::size_t at = text.find(std::string(key) + " ");
            return at == std::string::npos ? std::string()
                                           : text.substr(at, text.find('\n', at) - at);
        };
        // Those before the first that hangs are read.
        CHECK(line("coretemp/temp1").find("41\u00B0C") != std::string::npos);
        CHECK(line("coretemp/temp4").find("38\u00B0C") != std::string::npos);
        for (const char* key : {"nct6798/in0", "nct6798/temp2", "coretemp/temp5"}) {
            CAPTURE(key);
            CHECK(line(key).find("N/A") != std::string::npos);
        }
    }
#endif
}

// Live readings of fixture machines: their /sys shown to libsensors in a private mount
// namespace, their /proc read from the tree. Needs root or unprivileged user namespaces;
// skipped (exit status 77) where neither is at hand.

#include "../HangingFile.h"
#include "sensors/Libsensors.h"
#include "sensors/LiveSensors.h"
#include "sensors/MachineTree.h"
#include "sensors/SensorFeed.h"
#include "sensors/SensorText.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvatine;
using corvatine::testing::HangingFile;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path kFixtures = fs::path(CORVATINE_TEST_DATA) / "hwmon";
const char* const kMachines[] = {"desktop",
                                 "amd",
                                 "raspberry-pi",
                                 "laptop",
                                 "nuvoton-configured",
                                 "amd-two-gpus",
                                 "laptop-nvme-wifi",
                                 "server",
                                 "workstation",
                                 "workstation-plugged",
                                 "asus-board",
                                 "arm-board",
                                 "usb-fans",
                                 "usb-fans-moved",
                                 "gpus",
                                 "gpus-moved",
                                 "desktop-labelled"};

std::tm TwoPast() {
    std::tm time{};
    time.tm_hour = 14;
    time.tm_min = 5;
    time.tm_sec = 7;
    return time;
}

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

/// A scratch directory, removed with everything in it.
class ScratchTree {
public:
    ScratchTree() {
        std::random_device random;
        root_ = fs::temp_directory_path() / ("corvatine-live-" + std::to_string(random()));
        fs::create_directories(root_);
    }
    ~ScratchTree() {
        std::error_code error;
        fs::remove_all(root_, error);
    }
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;
    const fs::path& root() const { return root_; }

    /// A chip as a plain directory below sys/class/hwmon.
    fs::path Chip(const std::string& entry, const std::map<std::string, std::string>& files) {
        const fs::path dir = root_ / "sys/class/hwmon" / entry;
        fs::create_directories(dir);
        for (const auto& [name, text] : files) {
            Write(dir / name, text);
        }
        return dir;
    }

private:
    fs::path root_;
};

/// A copy of a fixture whose chips got other hwmonN numbers, as after a reboot: both the
/// class links and the directories they lead to are renamed.
void CopyRenumbered(const fs::path& fixture, const fs::path& target) {
    fs::copy(fixture, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const fs::path classDir = target / "sys/class/hwmon";
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(classDir)) {
        entries.push_back(entry.path());
    }
    std::ranges::sort(entries);
    // Numbers no chip had, given in reverse order.
    int next = 100 + static_cast<int>(entries.size());
    for (const fs::path& entry : entries) {
        const std::string renamed = "hwmon" + std::to_string(next--);
        if (fs::is_symlink(entry)) {
            const fs::path link = fs::read_symlink(entry);
            const fs::path realDir = fs::canonical(entry);
            fs::rename(realDir, realDir.parent_path() / renamed);
            fs::remove(entry);
            fs::create_directory_symlink(link.parent_path() / renamed, classDir / renamed);
        } else {
            fs::rename(entry, classDir / renamed);
        }
    }
}

/// The machine tree `root` as this process's: libsensors over its sys, configured by its
/// etc (and `userConfig`), and its proc.
std::shared_ptr<LiveSensors> Machine(const fs::path& root, const fs::path& userConfig = {}) {
    std::string error;
    if (!ShowMachineTree(root, error)) {
        std::cerr << "no private mount namespace here (" << error << "): skipped\n";
        std::_Exit(77);
    }
    return std::make_shared<LiveSensors>(
        OpenLibsensors(SensorsConfigFiles(root / "etc", userConfig)), root, TwoPast);
}

struct Shown {
    std::string id;
    std::string label;
    std::string chip;
    std::string text;
    bool operator==(const Shown&) const = default;
};

std::vector<Shown> ReadAll(LiveSensors& sensors) {
    std::vector<Shown> shown;
    for (std::size_t i = 0; i < sensors.List().size(); ++i) {
        const LiveSensorInfo& info = sensors.List()[i];
        shown.push_back({info.id, info.sensorsLabel, info.chip, sensors.Read(i).text});
    }
    return shown;
}

std::vector<std::string> AllIds(const LiveSensors& sensors) {
    std::vector<std::string> ids;
    for (const LiveSensorInfo& info : sensors.List()) {
        ids.push_back(info.id);
    }
    return ids;
}

/// The display lines of the readings `ids`, as the window makes them.
std::vector<std::string> Lines(std::shared_ptr<LiveSensors> sensors, std::vector<std::string> ids,
                               char filler) {
    std::ostringstream warnings;
    RegistryReader key(std::make_unique<LiveSensorRegistry>(
        std::move(sensors), std::move(ids), warnings, ReadingRounds::Timing{}, TwoPast));
    std::vector<std::string> names;
    OpenSensorSource(key, names);
    std::vector<std::string> lines;
    for (const std::string& name : names) {
        if (name.starts_with("Value.")) {
            lines.push_back(FormatSensorLine(key, name, true, filler));
        }
    }
    return lines;
}

} // namespace

TEST_CASE("every line of every machine has a blank between its identifier and its value") {
    std::setlocale(LC_TIME, "C");
    for (const char* machine : kMachines) {
        CAPTURE(machine);
        const auto sensors = Machine(kFixtures / machine);
        const std::vector<std::string> ids = AllIds(*sensors);
        CHECK(std::set<std::string>(ids.begin(), ids.end()).size() == ids.size());
        const std::vector<std::string> lines = Lines(sensors, ids, '.');
        REQUIRE(lines.size() == ids.size());
        for (std::size_t i = 1; i < lines.size(); ++i) {
            CAPTURE(lines[i]);
            CHECK(lines[i].starts_with(ids[i]));
            CHECK(lines[i].substr(ids[i].size(), 1) == ".");
            CHECK(CountCharacters(lines[i]) == kSensorLineWidth);
        }
    }
    // The longest texts the live source makes, under the longest identifiers it gives.
    for (const std::string_view text :
         {kAlarmMark, kFaultMark, kNotReadMark, std::string_view("-273\u00B0"),
          std::string_view("99999"), std::string_view("100%")}) {
        const std::string_view id = text.ends_with("%") ? kCpuUseId : "TABCDE";
        CHECK(id.size() + CountCharacters(text) < kSensorLineWidth);
    }
}

TEST_CASE("the readings are what the machine has, labelled and scaled by its configuration") {
    struct Row {
        const char* machine;
        const char* id;
        const char* label;
        const char* chip;
        const char* text;
    };
    const Row rows[] = {
        {"desktop", "TCPU", "Package id 0", "coretemp-isa-0000", "41\u00B0C"},
        {"desktop", "", "PECI Agent 0", "nct6798-isa-0290", "41\u00B0C"},
        {"desktop", "", "AUXTIN0", "nct6798-isa-0290", "-62\u00B0C"},
        {"desktop", "", "intrusion0", "nct6798-isa-0290", "ALARM"},
        {"amd", "TCPU", "Tctl", "k10temp-pci-00c3", "52\u00B0C"},
        {"amd", "TGPU", "edge", "amdgpu-pci-0b00", "45\u00B0C"},
        {"amd", "", "PPT", "amdgpu-pci-0b00", "31.0W"},
        {"amd", "", "Composite", "nvme-pci-0100", "39\u00B0C"},
        {"amd", "", "Composite", "nvme-pci-0400", "34\u00B0C"},
        {"raspberry-pi", "TCPU", "temp1", "cpu_thermal-virtual-0", "47\u00B0C"},
        {"raspberry-pi", "", "in0", "rpi_volt-virtual-0", "N/A"},
        {"laptop", "", "in0", "BAT0-acpi-0", "12.4V"},
        {"laptop", "", "curr1", "BAT0-acpi-0", "1.25A"}, // lm-sensors prints +1.25 A
        // The board file's labels and computes win over the system file's and the driver's.
        {"nuvoton-configured", "VCPU", "Vcore", "nct6796-isa-0290", "0.90V"},
        {"nuvoton-configured", "", "+5V", "nct6796-isa-0290", "4.03V"},
        {"nuvoton-configured", "", "+12V", "nct6796-isa-0290", "12.2V"},
        {"nuvoton-configured", "FCPU", "CPU Fan", "nct6796-isa-0290", "1107"},
        // Below its minimum, its alarm set: the number stays, as lm-sensors prints it.
        {"nuvoton-configured", "", "DRAM", "nct6796-isa-0290", "0.53V"},
        {"nuvoton-configured", "", "beep_enable", "nct6796-isa-0290", "OFF"},
        {"amd-two-gpus", "TGPU", "edge", "amdgpu-pci-0300", "44\u00B0C"},
        {"amd-two-gpus", "", "edge", "amdgpu-pci-0b00", "45\u00B0C"},
        {"laptop-nvme-wifi", "", "GPU", "thinkpad-isa-0000", "0\u00B0C"},
        {"laptop-nvme-wifi", "", "temp1", "iwlwifi_1-virtual-0", "43\u00B0C"},
        {"server", "", "temp2", "lm90-i2c-9-4c", "FAULT"},
        {"server", "TCPU", "Package id 0", "coretemp-isa-0000", "48\u00B0C"},
        {"workstation-plugged", "", "fan1 4pin", "corsaircpro-hid-3-5", "890"},
        // Only the embedded controller's label says CPU: its header stays FCPU.
        {"asus-board", "FCPU", "CPU_Opt", "asusec-isa-0000", "0"},
        {"asus-board", "TCPU", "Tctl", "k10temp-pci-00c3", "55\u00B0C"},
        {"arm-board", "TCPU", "temp1", "soc_thermal-virtual-0", "41\u00B0C"},
    };
    std::map<std::string, std::vector<Shown>> machines;
    for (const Row& row : rows) {
        CAPTURE(row.machine);
        CAPTURE(row.label);
        CAPTURE(row.chip);
        if (!machines.contains(row.machine)) {
            const auto sensors = Machine(kFixtures / row.machine);
            machines[row.machine] = ReadAll(*sensors);
        }
        const auto& shown = machines[row.machine];
        const auto found = std::ranges::find_if(
            shown, [&](const Shown& s) { return s.label == row.label && s.chip == row.chip; });
        REQUIRE(found != shown.end());
        CHECK(found->text == row.text);
        if (*row.id != '\0') {
            CHECK(found->id == row.id);
        }
    }
    // What the configuration ignores is gone; a file starting with a dot is no configuration.
    const auto& configured = machines["nuvoton-configured"];
    for (const char* ignored : {"fan3", "in5", "AUXTIN0"}) {
        CHECK(std::ranges::count(configured, std::string(ignored), &Shown::label) == 0);
    }
    CHECK(std::ranges::count(configured, std::string("Vcore"), &Shown::label) == 1);
    // No GPU driver on the ThinkPad: its "GPU" slot is no TGPU.
    CHECK(std::ranges::count(machines["laptop-nvme-wifi"], std::string("TGPU"), &Shown::id) == 0);
}

TEST_CASE("the sensor key tells which readings shown have their alarm set") {
    std::setlocale(LC_TIME, "C");
    const auto sensors = Machine(kFixtures / "nuvoton-configured");
    std::vector<std::string> keys;
    std::string dram;
    for (const LiveSensorInfo& info : sensors->List()) {
        if (info.sensorsLabel == "DRAM" || info.sensorsLabel == "Vcore" ||
            info.sensorsLabel == "intrusion0" || info.key == kTimeKey) {
            keys.push_back(info.key);
        }
        if (info.sensorsLabel == "DRAM") {
            dram = "Value." + info.id;
        }
    }
    REQUIRE(keys.size() == 4);
    std::ostringstream warnings;
    RegistryReader key(std::make_unique<LiveSensorRegistry>(sensors, keys, warnings,
                                                            ReadingRounds::Timing{}, TwoPast));
    std::vector<std::string> names;
    OpenSensorSource(key, names);
    REQUIRE(key.Catalog());
    std::vector<std::string> alarmed;
    for (const std::string& name : names) {
        if (key.Alarmed(name)) {
            alarmed.push_back(name);
        }
    }
    // DRAM below its minimum; the others, the closed case and every label, not.
    CHECK(alarmed == std::vector<std::string>{dram});
    CHECK_FALSE(key.Alarmed("Label." + dram.substr(6)));
    CHECK_FALSE(key.Alarmed("Value.NOSUCH"));
}

TEST_CASE("the user's own sensors configuration comes last and wins") {
    ScratchTree user;
    const fs::path file = user.root() / "sensors.conf";
    Write(file, "chip \"nct6796-*\"\n  label fan5 \"Pump\"\n  ignore intrusion0\n");
    const auto sensors = Machine(kFixtures / "nuvoton-configured", file);
    const std::vector<Shown> shown = ReadAll(*sensors);
    CHECK(std::ranges::count(shown, std::string("Pump"), &Shown::label) == 1);
    CHECK(std::ranges::count(shown, std::string("AIO Pump"), &Shown::label) == 0);
    CHECK(std::ranges::count(shown, std::string("intrusion0"), &Shown::label) == 0);
}

TEST_CASE("a configuration file with an error is named with its own line and left out alone") {
    struct Case {
        const char* title;
        const char* broken;             // the text of sensors.d/board.conf
        std::vector<std::string> named; // the problems told
        bool rearLabelled;              // whether the file's label before the error applies
    };
    const std::vector<Case> cases{
        // libsensors reads past most errors, as lm-sensors does; the line it tells of a
        // statement cut short is the one after it, as lm-sensors tells it.
        {"a statement cut short",
         "chip \"nct6798-*\"\n  label fan1 \"Rear\"\n  label fan3\n",
         {"/etc/sensors.d/board.conf, line 4: syntax error; that line is left out"},
         true},
        {"a word libsensors does not know",
         "chip \"nct6798-*\"\n  label fan1 \"Rear\"\n  lable fan3 \"Front\"\n",
         {"/etc/sensors.d/board.conf, line 3: Invalid keyword; that line is left out"},
         true},
        {"a string left open",
         "# the board\n\nchip \"nct6798-*\"\n  label fan3 \"Front\n  label fan1 \"Rear\"\n",
         {"/etc/sensors.d/board.conf, line 4: No matching double quote.; that line is left out"},
         true},
        {"a cut statement on the last line, no line end after it",
         "chip \"nct6798-*\"\n  label fan1 \"Rear\"\n  label fan3",
         {"/etc/sensors.d/board.conf, line 4: syntax error; that line is left out"},
         true},
        // An error that stops libsensors: the file goes, the others apply.
        {"a chip on an I2C bus no bus statement names",
         "chip \"nct6798-*\"\n  label fan1 \"Rear\"\nchip \"lm90-i2c-7-*\"\n  label temp1 "
         "\"Board\"\n",
         {"/etc/sensors.d/board.conf, line 3: Undeclared bus id referenced; the file is left out"},
         false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.title);
        ScratchTree copy;
        const fs::path root = copy.root() / "machine";
        fs::copy(kFixtures / "desktop", root,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        // Three files, the second broken; a file of 40 lines before it, one without a line
        // end at its end, so that lines of the whole text are not its lines.
        std::string main = "chip \"coretemp-*\"\n  label temp2 \"First Core\"\n";
        for (int i = 0; i < 38; ++i) {
            main += "# " + std::to_string(i) + '\n';
        }
        Write(root / "etc/sensors3.conf", main + "  label temp3 \"Second Core\"");
        Write(root / "etc/sensors.d/board.conf", c.broken);
        Write(root / "etc/sensors.d/fans.conf", "chip \"nct6798-*\"\n  label fan2 \"CPU Fan\"\n");
        std::string error;
        REQUIRE(ShowMachineTree(root, error));
        std::vector<std::string> told;
        const auto monitor =
            OpenLibsensors(SensorsConfigFiles(root / "etc", {}),
                           [&](const std::string& problem) { told.push_back(problem); });
        for (std::string& problem : told) {
            problem.replace(0, root.string().size(), "");
        }
        CHECK(told == c.named);
        const std::vector<Shown> shown = ReadAll(*std::make_shared<LiveSensors>(monitor, root));
        for (const char* label : {"First Core", "Second Core", "CPU Fan"}) {
            CHECK(std::ranges::count(shown, std::string(label), &Shown::label) == 1);
        }
        CHECK(std::ranges::count(shown, std::string("Rear"), &Shown::label) == c.rearLabelled);
        CHECK(std::ranges::count(shown, std::string("fan1"), &Shown::label) == !c.rearLabelled);
    }
}

TEST_CASE("FCPU goes to the fan the user's label names, or of labels alike to one that turns") {
    struct Case {
        const char* config;
        const char* chip;
        const char* label;
        const char* text;
    };
    const Case cases[] = {
        {"chip \"nct6798-*\"\n  label fan2 \"CPU Fan\"\n", "nct6798-isa-0290", "CPU Fan", "1250"},
        {"chip \"nct6798-*\"\n  label fan2 \"cpu fan\"\n", "nct6798-isa-0290", "cpu fan", "1250"},
        // Both named alike, the chip first by name has no fan on its header.
        {"chip \"asusec-*\"\n  label fan1 \"CPU Fan\"\nchip \"nct6798-*\"\n"
         "  label fan2 \"CPU Fan\"\n  label fan3 \"CPU Fan\"\n",
         "nct6798-isa-0290", "CPU Fan", "1250"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.config);
        ScratchTree user;
        const fs::path file = user.root() / "sensors.conf";
        Write(file, c.config);
        const auto sensors = Machine(kFixtures / "asus-board", file);
        const auto found = sensors->Find(kCpuFanId);
        REQUIRE(found);
        const LiveSensorInfo& info = sensors->List()[*found];
        CHECK(info.chip == c.chip);
        CHECK(info.sensorsLabel == c.label);
        CHECK(sensors->Read(*found).text == c.text);
        CHECK(sensors->DefaultChoice(500ms).at(2) == *found);
    }
}

TEST_CASE("identifiers survive renumbering and a chip plugged in") {
    for (const char* machine : kMachines) {
        CAPTURE(machine);
        ScratchTree copy;
        CopyRenumbered(kFixtures / machine, copy.root() / "machine");
        std::vector<Shown> before = ReadAll(*Machine(kFixtures / machine));
        std::vector<Shown> after = ReadAll(*Machine(copy.root() / "machine"));
        const auto byIdentity = [](const Shown& s) { return std::tie(s.chip, s.label, s.id); };
        std::ranges::sort(before, {}, byIdentity);
        std::ranges::sort(after, {}, byIdentity);
        CHECK(before == after);
    }
    std::map<std::pair<std::string, std::string>, std::string> without;
    for (const Shown& s : ReadAll(*Machine(kFixtures / "workstation"))) {
        without[{s.chip, s.label}] = s.id;
    }
    std::size_t kept = 0;
    for (const Shown& s : ReadAll(*Machine(kFixtures / "workstation-plugged"))) {
        const auto found = without.find({s.chip, s.label});
        if (found != without.end()) {
            CAPTURE(s.label);
            CHECK(found->second == s.id);
            ++kept;
        } else {
            CHECK(s.chip == "corsaircpro-hid-3-5");
        }
    }
    CHECK(kept == without.size());
}

namespace {

struct Keyed {
    std::string screenName;
    std::string label;
    std::string text;
    bool operator==(const Keyed&) const = default;
};

std::map<std::string, Keyed> ByKey(LiveSensors& sensors) {
    std::map<std::string, Keyed> byKey;
    for (std::size_t i = 0; i < sensors.List().size(); ++i) {
        const LiveSensorInfo& info = sensors.List()[i];
        byKey[info.key] = {info.id, info.sensorsLabel, sensors.Read(i).text};
    }
    return byKey;
}

std::vector<std::string> AllKeys(const LiveSensors& sensors) {
    std::vector<std::string> keys;
    for (const LiveSensorInfo& info : sensors.List()) {
        keys.push_back(info.key);
    }
    return keys;
}

/// What a machine offers by key, and the screen's lines of `keys` (every key when empty).
struct Seen {
    std::map<std::string, Keyed> byKey;
    std::set<std::string> chipFiles;
    std::vector<std::string> lines;
};

Seen Look(const fs::path& machine, std::vector<std::string> keys = {}) {
    const auto sensors = Machine(machine);
    Seen seen{ByKey(*sensors), {}, {}};
    for (const LiveSensorInfo& info : sensors->List()) {
        seen.chipFiles.insert(info.chip + " " + info.file);
    }
    seen.lines = Lines(sensors, keys.empty() ? AllKeys(*sensors) : std::move(keys), ' ');
    return seen;
}

} // namespace

TEST_CASE("keys and screen names stay with the hardware, and the screen shows the same lines") {
    std::setlocale(LC_TIME, "C");
    struct Case {
        std::string change;
        fs::path before;
        fs::path after;
    };
    ScratchTree renumbered;
    CopyRenumbered(kFixtures / "server", renumbered.root() / "server");
    const std::vector<Case> cases{
        {"every hwmonN another", kFixtures / "server", renumbered.root() / "server"},
        {"USB controllers on other ports, found in the other order", kFixtures / "usb-fans",
         kFixtures / "usb-fans-moved"},
        {"cards in other PCI slots", kFixtures / "gpus", kFixtures / "gpus-moved"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.change);
        const Seen before = Look(c.before);
        std::vector<std::string> keys;
        for (const auto& [key, reading] : before.byKey) {
            keys.push_back(key);
        }
        const Seen after = Look(c.after, keys);
        CHECK(before.byKey == after.byKey);
        // The chips' own names or files changed; their keys did not.
        CHECK(before.chipFiles != after.chipFiles);
        CHECK(Look(c.before, keys).lines == after.lines);
        CHECK(after.lines.size() == keys.size());
    }
}

TEST_CASE("the hardware's own identity tells chips of one driver apart") {
    {
        const auto usb = Machine(kFixtures / "usb-fans");
        const auto fan = usb->Find("corsaircpro@2A41F9C3/fan1");
        REQUIRE(fan);
        CHECK(usb->List()[*fan].chip == "corsaircpro-hid-3-5");
        CHECK(usb->Read(*fan).text == "890");
    }
    const auto gpus = Machine(kFixtures / "gpus-moved");
    const auto edge = gpus->Find("amdgpu@1002:73bf:1da2:e445/temp1");
    REQUIRE(edge);
    CHECK(gpus->List()[*edge].chip == "amdgpu-pci-0b00");
    CHECK(gpus->Read(*edge).text == "51\u00B0C");
    // A machine with one chip of a driver names it by the driver alone.
    CHECK(gpus->Find("k10temp/temp1"));
}

TEST_CASE("a label line added keeps the key and the value; the screen name follows the label") {
    std::setlocale(LC_TIME, "C");
    const std::vector<std::string> chosen{"nct6798/temp1", "coretemp/temp2", "nct6798/fan2"};
    const Seen before = Look(kFixtures / "desktop", chosen);
    Seen after = Look(kFixtures / "desktop-labelled", chosen);
    REQUIRE(after.byKey.size() == before.byKey.size());
    CHECK(after.byKey.at("nct6798/fan2").label == "Rear Fan");
    CHECK(after.byKey.at("nct6798/fan2").screenName == "REARFA");
    CHECK(after.byKey.at("nct6798/fan2").text == before.byKey.at("nct6798/fan2").text);
    CHECK(after.byKey.at("nct6798/in0").screenName == "VCPU");
    CHECK(after.byKey.at("nct6798/in0").text == before.byKey.at("nct6798/in0").text);
    for (const char* relabelled : {"nct6798/fan2", "nct6798/in0"}) {
        after.byKey[relabelled] = before.byKey.at(relabelled);
    }
    CHECK(after.byKey == before.byKey);
    CHECK(before.lines ==
          std::vector<std::string>{"SYSTIN  36\u00B0C", "CORE0   39\u00B0C", "FAN2    1875"});
    CHECK(after.lines ==
          std::vector<std::string>{"SYSTIN  36\u00B0C", "CORE0   39\u00B0C", "REARFA  1875"});
}

TEST_CASE("a show line may name a reading by its key, its screen name or its former identifier") {
    std::setlocale(LC_TIME, "C");
    for (const char* machine : {"desktop", "server", "amd-two-gpus", "workstation-plugged"}) {
        CAPTURE(machine);
        const auto sensors = Machine(kFixtures / machine);
        std::vector<std::string> keys;
        std::vector<std::string> names;
        std::vector<std::string> former;
        for (std::size_t i = 0; i < sensors->List().size(); ++i) {
            const LiveSensorInfo& info = sensors->List()[i];
            CAPTURE(info.key);
            CHECK(sensors->Find(info.key) == i);
            CHECK(sensors->Find(info.id) == i);
            CHECK(sensors->Find(info.formerId) == i);
            keys.push_back(info.key);
            names.push_back(info.id);
            former.push_back(info.formerId);
        }
        const std::vector<std::string> lines = Lines(sensors, keys, ' ');
        CHECK(lines.size() == keys.size());
        CHECK(Lines(sensors, names, ' ') == lines);
        CHECK(Lines(sensors, former, ' ') == lines);
    }
    // The identifiers of the settings written before keys, as upper-cased from show=.
    CHECK(Look(kFixtures / "desktop", ParseSensorChoice("T422ND,F5BC23 nct6798/TEMP1;TYW61F"))
              .lines == std::vector<std::string>{"CORE0   39\u00B0C", "FAN2    1875",
                                                 "SYSTIN  36\u00B0C", "CPUTIN  46\u00B0C"});
}

TEST_CASE("a chip that comes back under another hwmonN is read there again") {
    ScratchTree copy;
    const fs::path root = copy.root() / "machine";
    fs::copy(kFixtures / "workstation", root,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const auto sensors = Machine(root);
    std::ostringstream warnings;
    RegistryReader key(std::make_unique<LiveSensorRegistry>(
        sensors, std::vector<std::string>{"VCPU", "TCPU"}, warnings,
        ReadingRounds::Timing{.period = 50ms, .deadline = 500ms}, TwoPast));
    std::vector<std::string> names;
    OpenSensorSource(key, names);
    CHECK(FormatSensorLine(key, "Value.VCPU", true, ' ') == "VCPU   1.10V");
    // The driver is reloaded: its chip goes, and comes back as hwmon7.
    const fs::path link = root / "sys/class/hwmon/hwmon1";
    const fs::path chip = fs::canonical(link);
    fs::remove(link);
    fs::rename(chip, chip.parent_path() / "hwmon7");
    fs::create_directory_symlink("../../devices/platform/nct6775.656/hwmon/hwmon7",
                                 root / "sys/class/hwmon/hwmon7");
    std::string line;
    for (int tick = 0; tick < 300 && line != "VCPU   1.10V"; ++tick) {
        std::this_thread::sleep_for(50ms);
        line = FormatSensorLine(key, "Value.VCPU", true, ' ');
    }
    CHECK(line == "VCPU   1.10V");
    CHECK(FormatSensorLine(key, "Value.TCPU", true, ' ') == "TCPU    49\u00B0C");
}

TEST_CASE("every one of 32 alike memory sensors is offered, each under a name of its own") {
    const auto sensors = Machine(kFixtures / "server");
    std::set<std::string> ids;
    std::set<std::string> labels;
    for (const LiveSensorInfo& info : sensors->List()) {
        if (info.chip.starts_with("jc42-")) {
            ids.insert(info.id);
            labels.insert(info.label);
        }
    }
    CHECK(ids.size() == 32);
    CHECK(labels.size() == 32);
    CHECK(labels.contains("temp1 (jc42-i2c-3-1f)"));
}

TEST_CASE("the default screen shows at most six lines: time, CPU, GPU, a fan, CPU and memory use") {
    struct Case {
        const char* machine;
        std::vector<std::string> ids; // "F*" for a fan without a conventional name
        const char* fanLabel;
    };
    const std::vector<Case> cases{
        {"desktop", {"STIME", "TCPU", "F*", "SCPUUTI", "SMEMUTI"}, "fan2"},
        {"amd-two-gpus", {"STIME", "TCPU", "TGPU", "F*", "SCPUUTI", "SMEMUTI"}, "fan1"},
        {"nuvoton-configured", {"STIME", "TCPU", "FCPU", "SCPUUTI", "SMEMUTI"}, "CPU Fan"},
        {"raspberry-pi", {"STIME", "TCPU", "SCPUUTI", "SMEMUTI"}, ""},
        // FCPU stands still: the line goes to the fan that turns.
        {"asus-board", {"STIME", "TCPU", "F*", "SCPUUTI", "SMEMUTI"}, "fan2"},
        {"arm-board", {"STIME", "TCPU", "SCPUUTI", "SMEMUTI"}, ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.machine);
        const auto sensors = Machine(kFixtures / c.machine);
        const std::vector<std::size_t> chosen = sensors->DefaultChoice(500ms);
        REQUIRE(chosen.size() == c.ids.size());
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            const LiveSensorInfo& info = sensors->List()[chosen[i]];
            if (c.ids[i] == "F*") {
                CHECK(info.id.starts_with("F"));
                CHECK(info.sensorsLabel == c.fanLabel);
                CHECK(sensors->Read(chosen[i]).text != "0");
            } else {
                CHECK(info.id == c.ids[i]);
            }
        }
    }
}

TEST_CASE("a fan whose fault flag is set is no turning fan, and reads FAULT") {
    ScratchTree copy;
    fs::copy(kFixtures / "desktop", copy.root() / "machine",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    Write(fs::canonical(copy.root() / "machine/sys/class/hwmon/hwmon3") / "fan2_fault", "1\n");
    const auto sensors = Machine(copy.root() / "machine");
    const std::vector<std::size_t> chosen = sensors->DefaultChoice(500ms);
    const auto fan = std::ranges::find_if(
        chosen, [&](std::size_t i) { return sensors->List()[i].id.starts_with("F"); });
    REQUIRE(fan != chosen.end());
    CHECK(sensors->List()[*fan].sensorsLabel == "fan3");
    const auto& listed = sensors->List();
    const auto faulted =
        std::ranges::find(listed, std::string("fan2"), &LiveSensorInfo::sensorsLabel);
    REQUIRE(faulted != listed.end());
    CHECK(sensors->Read(static_cast<std::size_t>(faulted - listed.begin())).text == "FAULT");
}

TEST_CASE("an attribute that hangs does not hold up the other readings, nor the close") {
#ifndef CORVATINE_BLOCKING_FILE
    MESSAGE("built without libfuse3: the hanging attribute was not tried");
#else
    ScratchTree copy;
    fs::copy(kFixtures / "desktop", copy.root() / "machine",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    HangingFile hanging(CORVATINE_BLOCKING_FILE,
                        fs::canonical(copy.root() / "machine/sys/class/hwmon/hwmon3") /
                            "temp2_input",
                        copy.root() / "gate");
    if (!hanging.Mounted()) {
        MESSAGE("no FUSE here: the hanging attribute was not tried");
        return;
    }
    {
        const auto sensors = Machine(copy.root() / "machine");
        const auto slow = std::ranges::find(sensors->List(), std::string("CPUTIN"),
                                            &LiveSensorInfo::sensorsLabel);
        REQUIRE(slow != sensors->List().end());
        const std::vector<std::string> ids = AllIds(*sensors);
        std::ostringstream warnings;
        RegistryReader key(std::make_unique<LiveSensorRegistry>(
            sensors, ids, warnings, ReadingRounds::Timing{.period = 50ms, .deadline = 50ms},
            TwoPast));
        std::vector<std::string> names;
        OpenSensorSource(key, names);
        // A few ticks: each picks up the latest texts, whatever the hanging read does.
        std::map<std::string, std::string> lines;
        for (int tick = 0; tick < 5; ++tick) {
            std::this_thread::sleep_for(60ms);
            for (const std::string& id : ids) {
                lines[id] = FormatSensorLine(key, "Value." + id, true, ' ');
            }
        }
        CHECK(lines[slow->id].ends_with("N/A"));
        CHECK(lines["TCPU"].ends_with("41\u00B0C"));
        CHECK(lines["SMEMUTI"].ends_with("25%"));
    }
    // The close above did not wait for the read, which comes back once let go.
#endif
}

TEST_CASE("while an attribute hangs, a chip that comes back under another hwmonN is found") {
#ifndef CORVATINE_BLOCKING_FILE
    MESSAGE("built without libfuse3: the hanging attribute was not tried");
#else
    ScratchTree copy;
    const fs::path root = copy.root() / "machine";
    fs::copy(kFixtures / "desktop", root,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    HangingFile hanging(CORVATINE_BLOCKING_FILE,
                        fs::canonical(root / "sys/class/hwmon/hwmon3") / "temp2_input",
                        copy.root() / "gate");
    if (!hanging.Mounted()) {
        MESSAGE("no FUSE here: the hanging attribute was not tried");
        return;
    }
    const auto sensors = Machine(root);
    std::ostringstream warnings;
    RegistryReader key(std::make_unique<LiveSensorRegistry>(
        sensors, std::vector<std::string>{"TCPU", "TYW61F"}, warnings,
        ReadingRounds::Timing{.period = 50ms, .deadline = 50ms}, TwoPast));
    std::vector<std::string> names;
    OpenSensorSource(key, names);
    CHECK(FormatSensorLine(key, "Value.TCPU", true, ' ') == "TCPU    41\u00B0C");
    // The CPU's driver is reloaded while the other chip's attribute hangs.
    const fs::path link = root / "sys/class/hwmon/hwmon2";
    const fs::path chip = fs::canonical(link);
    fs::remove(link);
    fs::rename(chip, chip.parent_path() / "hwmon9");
    fs::create_directory_symlink("../../devices/platform/coretemp.0/hwmon/hwmon9",
                                 root / "sys/class/hwmon/hwmon9");
    std::string line;
    for (int tick = 0; tick < 300 && line != "TCPU    41\u00B0C"; ++tick) {
        std::this_thread::sleep_for(50ms);
        line = FormatSensorLine(key, "Value.TCPU", true, ' ');
    }
    CHECK(line == "TCPU    41\u00B0C");
    CHECK(FormatSensorLine(key, "Value.CPUTIN", true, ' ').ends_with("N/A"));
    hanging.LetGo();
#endif
}

TEST_CASE("readings that change while chips come and go are read on, line after line") {
    // Short here; ThreadSanitizer's run in the tests script sets it longer.
    const char* secondsSet = std::getenv("CORVATINE_LIVE_SECONDS");
    const auto seconds = std::chrono::seconds(secondsSet != nullptr ? std::atoi(secondsSet) : 2);
    ScratchTree copy;
    const fs::path root = copy.root() / "machine";
    fs::copy(kFixtures / "desktop", root,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const auto sensors = Machine(root);
    std::ostringstream warnings;
    RegistryReader key(std::make_unique<LiveSensorRegistry>(
        sensors, AllIds(*sensors), warnings,
        ReadingRounds::Timing{.period = 5ms, .deadline = 200ms, .retry = 20ms}, TwoPast));
    std::vector<std::string> names;
    OpenSensorSource(key, names);
    const fs::path coretemp = fs::canonical(root / "sys/class/hwmon/hwmon2");
    const fs::path nuvoton = fs::canonical(root / "sys/class/hwmon/hwmon3");
    std::atomic<bool> done{false};
    std::thread hardware([&] {
        // A temperature that climbs, and the CPU's driver reloaded once.
        for (int step = 0; !done; ++step) {
            Write(nuvoton / "temp1_input", std::to_string(30000 + (step % 40) * 1000) + "\n");
            if (step == 25) {
                fs::remove(root / "sys/class/hwmon/hwmon2");
                std::this_thread::sleep_for(2ms);
                fs::create_directory_symlink(fs::relative(coretemp, root / "sys/class/hwmon"),
                                             root / "sys/class/hwmon/hwmon2");
            }
            std::this_thread::sleep_for(2ms);
        }
    });
    std::set<std::string> systin;
    const auto until = std::chrono::steady_clock::now() + seconds;
    while (std::chrono::steady_clock::now() < until) {
        for (const std::string& name : names) {
            if (name.starts_with("Value.")) {
                FormatSensorLine(key, name, true, ' ');
            }
        }
        systin.insert(FormatSensorLine(key, "Value.SYSTIN", true, ' '));
        std::this_thread::sleep_for(3ms);
    }
    done = true;
    hardware.join();
    // The climbing temperature was seen at many values; the CPU's is read again after its
    // driver's reload.
    CHECK(systin.size() > 5);
    std::string line;
    for (int tick = 0; tick < 300 && line != "TCPU    41\u00B0C"; ++tick) {
        std::this_thread::sleep_for(50ms);
        line = FormatSensorLine(key, "Value.TCPU", true, ' ');
    }
    CHECK(line == "TCPU    41\u00B0C");
}

TEST_CASE("2,000 readings under a limit of 1,024 open files are all read, with few files open") {
    ScratchTree tree;
    for (int chip = 0; chip < 20; ++chip) {
        const fs::path dir = tree.root() / "sys/class/hwmon" / ("hwmon" + std::to_string(chip));
        Write(dir / "name", "acme" + std::to_string(chip) + "\n");
        for (int input = 1; input <= 100; ++input) {
            Write(dir / ("temp" + std::to_string(input) + "_input"),
                  std::to_string(20000 + input * 100) + "\n");
        }
    }
    Write(tree.root() / "proc/meminfo", "MemTotal: 1000 kB\nMemAvailable: 500 kB\n");
    rlimit saved{};
    REQUIRE(getrlimit(RLIMIT_NOFILE, &saved) == 0);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(1024, saved.rlim_max);
    REQUIRE(setrlimit(RLIMIT_NOFILE, &low) == 0);
    const auto openFiles = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = openFiles();
    {
        const auto sensors = Machine(tree.root());
        std::vector<std::string> ids = AllIds(*sensors);
        REQUIRE(ids.size() == 2000 + 2);
        std::ostringstream warnings;
        auto registry = std::make_unique<LiveSensorRegistry>(sensors, ids, warnings,
                                                             ReadingRounds::Timing{}, TwoPast);
        RegistryReader key(std::move(registry));
        std::vector<std::string> names;
        OpenSensorSource(key, names);
        std::size_t read = 0;
        long most = 0;
        for (const std::string& id : ids) {
            const std::string line = FormatSensorLine(key, "Value." + id, true, ' ');
            read += line.ends_with("\u00B0C") ? 1 : 0;
            most = std::max<long>(most, openFiles());
        }
        CHECK(read == 2000);
        CHECK(most - before <= 8);
    }
    CHECK(openFiles() <= before);
    setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_CASE("the live sensor key holds a label and a value for each reading chosen") {
    std::setlocale(LC_TIME, "C");
    const auto sensors = Machine(kFixtures / "desktop");
    std::ostringstream warnings;
    RegistryReader key(std::make_unique<LiveSensorRegistry>(
        sensors, std::vector<std::string>{"tcpu", "NOSUCH", "STIME", "SMEMUTI", "TCPU"}, warnings,
        ReadingRounds::Timing{}, TwoPast));
    // An identifier the machine lacks is named once, at start.
    CHECK(warnings.str() ==
          "corvatine: this machine has no reading NOSUCH (corvatine-sensors lists those it has)\n");
    std::vector<std::string> names;
    OpenSensorSource(key, names);
    CHECK(names == std::vector<std::string>{"Label.TCPU", "Value.TCPU", "Label.STIME",
                                            "Value.STIME", "Label.SMEMUTI", "Value.SMEMUTI"});
    std::vector<std::string> full;
    std::vector<std::string> valuesOnly;
    for (const std::string& name : names) {
        if (name.starts_with('V')) {
            full.push_back(FormatSensorLine(key, name, true, ' '));
            valuesOnly.push_back(FormatSensorLine(key, name, false, ' '));
        }
    }
    CHECK(full == std::vector<std::string>{"TCPU    41\u00B0C", "  14:05:07  ", "SMEMUTI  25%"});
    CHECK(valuesOnly ==
          std::vector<std::string>{"        41\u00B0C", "  14:05:07  ", "         25%"});
    std::array<std::uint8_t, 64> buffer{};
    const ValueQuery label = key.ReadValue("label.tcpu", buffer);
    CHECK(label.status == RegistryStatus::Ok);
    CHECK(label.type == RegistryType::String);
    CHECK(std::string(reinterpret_cast<const char*>(buffer.data()), label.size) ==
          std::string("Package id 0", 13));
    std::array<std::uint8_t, 4> small{};
    CHECK(key.ReadValue("Label.TCPU", small).status == RegistryStatus::MoreData);
    CHECK(FormatSensorLine(key, "Value.Nothing", true, ' ') == "Nothing     ");

    LiveSensorRegistry other(sensors, std::nullopt, warnings, ReadingRounds::Timing{}, TwoPast);
    CHECK_FALSE(other.OpenKey("Software\\Other", RegistryAccess::FullRead));
    CHECK(other.ValueNames().empty());
}

TEST_CASE("CPU use is measured from the listing on, between reads") {
    ScratchTree tree;
    const fs::path stat = tree.root() / "proc/stat";
    Write(stat, "cpu  100 0 0 900 0 0 0 0 0 0\n");
    LiveSensors sensors(nullptr, tree.root(), TwoPast);
    const auto& listed = sensors.List();
    const auto cpu = static_cast<std::size_t>(
        std::ranges::find(listed, std::string(kCpuUseId), &LiveSensorInfo::id) - listed.begin());
    REQUIRE(cpu < listed.size());
    CHECK(std::ranges::count(listed, std::string(kMemoryUseId), &LiveSensorInfo::id) == 0);

    // No tick since the listing: no share yet.
    CHECK(sensors.Read(cpu).text == "");
    Write(stat, "cpu  130 0 0 970 0 0 0 0 0 0\n");
    CHECK(sensors.Read(cpu).text == "30%");
    // Read again within the same tick: the share read last.
    CHECK(sensors.Read(cpu).text == "30%");
    Write(stat, "cpu  135 0 5 1060 0 0 0 0 0 0\n");
    CHECK(sensors.Read(cpu).text == "10%");
    Write(stat, "garbage\n");
    CHECK(sensors.Read(cpu).text == "N/A");
    // Counters that went back (CPUs taken offline) start a new interval.
    Write(stat, "cpu  50 0 0 500 0 0 0 0 0 0\n");
    CHECK(sensors.Read(cpu).text == "10%");
    Write(stat, "cpu  100 0 0 550 0 0 0 0 0 0\n");
    CHECK(sensors.Read(cpu).text == "50%");
}

TEST_CASE("the current user's hive file wins over the live readings when it exists") {
    ScratchTree config;
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> previous =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", config.root().c_str(), 1);
    auto namesOf = [](const std::optional<std::string>& show) {
        RegistryReader key(MakeCurrentUserRegistry(show));
        std::vector<std::string> names;
        OpenSensorSource(key, names);
        return names;
    };
    enum class Hive { None, File, Pipe };
    struct Case {
        const char* title;
        Hive hive;
        std::optional<std::string> show;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases{
        {"no hive file, a choice", Hive::None, "stime, NOSUCH", {"Label.STIME", "Value.STIME"}},
        {"no hive file, an empty choice", Hive::None, "", {}},
        {"a hive file, whatever the choice", Hive::File, "STIME", {"Value.TCPU"}},
        {"a pipe where the hive file goes is no feed",
         Hive::Pipe,
         "STIME",
         {"Label.STIME", "Value.STIME"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.title);
        const fs::path hive = config.root() / "corvatine/HKEY_CURRENT_USER.reg";
        fs::remove(hive);
        if (c.hive == Hive::File) {
            Write(hive, "Windows Registry Editor Version 5.00\r\n\r\n"
                        "[HKEY_CURRENT_USER\\Software\\Lavalys\\EVEREST\\SensorValues]\r\n"
                        "\"Value.TCPU\"=\"41 \xC2\xB0"
                        "C\"\r\n");
        } else if (c.hive == Hive::Pipe) {
            REQUIRE(::mkfifo(hive.c_str(), 0600) == 0);
        }
        CHECK(namesOf(c.show) == c.names);
    }
    // Without a choice, every live reading: the time at least, on any machine.
    fs::remove(config.root() / "corvatine/HKEY_CURRENT_USER.reg");
    const std::vector<std::string> all = namesOf(std::nullopt);
    REQUIRE(all.size() >= 2);
    CHECK(all[1] == "Value.STIME");

    if (previous) {
        ::setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

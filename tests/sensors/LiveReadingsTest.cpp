// Live readings over fixture trees of real machines' /sys and /proc, and over trees made
// broken on purpose.

#include "sensors/LiveSensors.h"
#include "sensors/SensorFeed.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdlib>
#include <clocale>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace corvatine;
namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(CORVATINE_TEST_DATA) / "hwmon";

std::tm TwoPast() {
    std::tm time{};
    time.tm_hour = 14;
    time.tm_min = 5;
    time.tm_sec = 7;
    return time;
}

struct Shown {
    std::string id;
    std::string label;
    std::string text;
    bool operator==(const Shown&) const = default;
};

std::vector<Shown> ReadAll(LiveSensors& sensors) {
    std::vector<Shown> shown;
    for (std::size_t i = 0; i < sensors.List().size(); ++i) {
        shown.push_back({sensors.List()[i].id, sensors.List()[i].label, sensors.Read(i)});
    }
    return shown;
}

std::vector<std::string> Ids(const LiveSensors& sensors) {
    std::vector<std::string> ids;
    for (const LiveSensorInfo& info : sensors.List()) {
        ids.push_back(info.id);
    }
    return ids;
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
    int next = 20 + static_cast<int>(entries.size());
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

/// The identifier, label and text of every reading of the four fixture machines.
struct Row {
    const char* machine;
    const char* id;
    const char* label;
    const char* text;
};
const Row kRows[] = {
    {"desktop", "STIME", "Time", "14:05:07"},
    {"desktop", "TCPU", "CPU Package", "41 \u00B0C"},
    {"desktop", "TCC1", "CPU Core 1", "39 \u00B0C"},
    {"desktop", "TCC4", "CPU Core 4", "42 \u00B0C"},
    {"desktop", "FAN1", "nct6798 fan1", "0 RPM"},
    {"desktop", "FAN2", "nct6798 fan2", "1875 RPM"},
    {"desktop", "FAN3", "nct6798 fan3", "982 RPM"},
    {"desktop", "VIN0", "nct6798 in0", "1.264 V"},
    {"desktop", "VIN2", "nct6798 in2", "3.360 V"},
    {"desktop", "TSYSTIN", "nct6798 SYSTIN", "36 \u00B0C"},
    {"desktop", "TCPUTIN", "nct6798 CPUTIN", "46 \u00B0C"},
    {"desktop", "TAUXTI0", "nct6798 AUXTIN0", "-62 \u00B0C"},
    {"desktop", "TPECIA0", "nct6798 PECI Agent 0", "41 \u00B0C"},
    {"desktop", "SMEMUTI", "Memory Use", "25 %"},
    {"desktop", "SCPUUTI", "CPU Use", ""},
    {"amd", "TCPU", "CPU Tctl", "52 \u00B0C"},
    {"amd", "TCCD1", "CPU Tccd1", "48 \u00B0C"},
    {"amd", "TGPU", "GPU edge", "45 \u00B0C"},
    {"amd", "TGPUHOT", "GPU junction", "47 \u00B0C"},
    {"amd", "TGPUMEM", "GPU mem", "52 \u00B0C"},
    {"amd", "FGPU", "GPU fan1", "1203 RPM"},
    {"amd", "VGPU", "GPU vddgfx", "0.806 V"},
    {"amd", "PGPU", "GPU PPT", "31.0 W"},
    {"amd", "THDD1", "Disk 1 Composite", "39 \u00B0C"},
    {"amd", "THDD1S2", "Disk 1 Sensor 2", "43 \u00B0C"},
    {"amd", "THDD2", "Disk 2 Composite", "34 \u00B0C"},
    {"amd", "SMEMUTI", "Memory Use", "36 %"},
    {"raspberry-pi", "TCPU", "CPU", "47 \u00B0C"},
    {"raspberry-pi", "SMEMUTI", "Memory Use", "18 %"},
    {"laptop", "TCPU", "CPU Package", "50 \u00B0C"},
    {"laptop", "TCC2", "CPU Core 2", "51 \u00B0C"},
    {"laptop", "FAN1", "thinkpad fan1", "2911 RPM"},
    {"laptop", "TTHINK1", "thinkpad temp1", "47 \u00B0C"},
    {"laptop", "TACPIT1", "acpitz temp1", "48 \u00B0C"},
    {"laptop", "VIN0", "BAT0 in0", "12.385 V"},
    {"laptop", "CURR1", "BAT0 curr1", "1.26 A"},
};

} // namespace

TEST_CASE("each fixture machine offers its readings under stable identifiers") {
    std::setlocale(LC_TIME, "C");
    std::map<std::string, std::vector<Shown>> machines;
    for (const char* machine : {"desktop", "amd", "raspberry-pi", "laptop"}) {
        LiveSensors sensors(kFixtures / machine, TwoPast);
        machines[machine] = ReadAll(sensors);
    }
    for (const Row& row : kRows) {
        CAPTURE(row.machine);
        CAPTURE(row.id);
        const std::vector<Shown>& shown = machines[row.machine];
        const auto found =
            std::ranges::find_if(shown, [&row](const Shown& s) { return s.id == row.id; });
        REQUIRE(found != shown.end());
        CHECK(found->label == row.label);
        CHECK(found->text == row.text);
    }
    // The under-voltage alarm of the Raspberry Pi has no reading, and nothing else is there.
    CHECK(machines["raspberry-pi"].size() == 4);
    for (const auto& [machine, shown] : machines) {
        CAPTURE(machine);
        for (const Shown& s : shown) {
            CAPTURE(s.id);
            CHECK(s.id.size() <= kMaxSensorIdLength);
            CHECK(std::ranges::all_of(
                s.id, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }));
            CHECK(std::ranges::count(shown, s.id, &Shown::id) == 1);
        }
    }
}

TEST_CASE("by default the time, CPU and GPU temperatures, turning fans and use come first") {
    // The board's first fan header has no fan on it: it reads 0 and goes with the rest.
    LiveSensors desktop(kFixtures / "desktop", TwoPast);
    CHECK(Ids(desktop) == std::vector<std::string>{
                              "STIME", "TCPU", "FAN2", "FAN3",    "SCPUUTI", "SMEMUTI", "TCC1",
                              "TCC2",  "TCC3", "TCC4", "TSYSTIN", "TCPUTIN", "TAUXTI0", "TPECIA0",
                              "FAN1",  "VIN0", "VIN1", "VIN2",    "VIN3",    "VIN4"});
    LiveSensors amd(kFixtures / "amd", TwoPast);
    const std::vector<std::string> ids = Ids(amd);
    CHECK(std::vector<std::string>(ids.begin(), ids.begin() + 6) ==
          std::vector<std::string>{"STIME", "TCPU", "TGPU", "FGPU", "SCPUUTI", "SMEMUTI"});
}

TEST_CASE("identifiers survive the renumbering of hwmonN at the next boot") {
    std::setlocale(LC_TIME, "C");
    for (const char* machine : {"desktop", "amd", "raspberry-pi", "laptop"}) {
        CAPTURE(machine);
        ScratchTree scratch;
        const fs::path renumbered = scratch.root() / machine;
        CopyRenumbered(kFixtures / machine, renumbered);
        LiveSensors before(kFixtures / machine, TwoPast);
        LiveSensors after(renumbered, TwoPast);
        CHECK(ReadAll(after) == ReadAll(before));
        // The readings really do come from other hwmonN directories now.
        const auto& sources = after.List();
        CHECK(std::ranges::none_of(sources, [](const LiveSensorInfo& info) {
            return info.source.find("/hwmon0/") != std::string::npos ||
                   info.source.find("/hwmon1/") != std::string::npos;
        }));
    }
}

TEST_CASE("two chips of one name are told apart by their devices, whatever their numbers") {
    // A two-socket machine: coretemp.0 and coretemp.1, each with a package and two cores.
    auto build = [](const fs::path& root, const char* firstEntry, const char* secondEntry) {
        for (const auto& [entry, socket] : {std::pair{firstEntry, 0}, std::pair{secondEntry, 1}}) {
            const std::string device = "platform/coretemp." + std::to_string(socket);
            const fs::path dir = root / "sys/devices" / device / "hwmon" / entry;
            Write(dir / "name", "coretemp\n");
            Write(dir / "temp1_label", "Package id " + std::to_string(socket) + "\n");
            Write(dir / "temp1_input", std::to_string(40000 + socket * 10000) + "\n");
            for (int core = 0; core < 2; ++core) {
                const std::string stem = "temp" + std::to_string(core + 2);
                Write(dir / (stem + "_label"), "Core " + std::to_string(core) + "\n");
                Write(dir / (stem + "_input"),
                      std::to_string(41000 + socket * 10000 + core * 1000) + "\n");
            }
            fs::create_directory_symlink("../..", dir / "device");
            fs::create_directories(root / "sys/class/hwmon");
            fs::create_directory_symlink(fs::path("../../devices") / device / "hwmon" / entry,
                                         root / "sys/class/hwmon" / entry);
        }
    };
    ScratchTree tree;
    build(tree.root() / "boot1", "hwmon1", "hwmon2");
    build(tree.root() / "boot2", "hwmon7", "hwmon0");
    const std::vector<Shown> expected{
        {"STIME", "Time", "14:05:07"},
        {"TCPU", "CPU Package", "40 \u00B0C"},
        {"TCPU2", "CPU Package 2", "50 \u00B0C"},
        {"TCC1", "CPU Core 1", "41 \u00B0C"},
        {"TCC2", "CPU Core 2", "42 \u00B0C"},
        {"TCC1B", "CPU Core 1", "51 \u00B0C"},
        {"TCC2B", "CPU Core 2", "52 \u00B0C"},
    };
    std::setlocale(LC_TIME, "C");
    for (const char* boot : {"boot1", "boot2"}) {
        CAPTURE(boot);
        LiveSensors sensors(tree.root() / boot, TwoPast);
        CHECK(ReadAll(sensors) == expected);
    }
}

TEST_CASE("a broken tree gives empty texts or leaves inputs out, never a wrong number") {
    ScratchTree tree;
    const fs::path good = tree.Chip(
        "hwmon0", {{"name", "nct6798\n"},        {"temp1_label", "SYSTIN\n"},
                   {"temp1_input", "36000\n"},   {"temp2_label", "CPUTIN\n"},
                   {"temp2_input", "12abc\n"},   {"temp3_label", "AUXTIN0\n"},
                   {"temp3_input", ""},          {"temp4_label", "AUXTIN1\n"},
                   {"temp4_input", "41000\n"},   {"temp4_fault", "1\n"},
                   {"temp5_label", "AUXTIN2\n"}, {"temp5_input", "43000\n"},
                   {"temp5_fault", "0\n"},       {"temp6_label", std::string(5000, 'Z')},
                   {"temp6_input", "44000\n"},   {"temp7_label", "Temp\xC3\xA9 \xFF\xFE\n"},
                   {"temp7_input", "45000\n"},   {"fan1_input", "99999999999999999999999\n"},
                   {"fan2_input", "1875\n"},     {"in0_input", "1264\n"},
                   {"temp8_label", "--- ??\n"},  {"temp8_input", "46000\n"}});
    tree.Chip("hwmon1", {{"temp1_input", "50000\n"}}); // no name
    tree.Chip("hwmon2", {{"name", "\xC3\xA9\n"}, {"temp1_input", "51000\n"}});
    fs::create_directory_symlink("hwmon3", tree.root() / "sys/class/hwmon/hwmon3");
    fs::create_directory_symlink("nowhere", tree.root() / "sys/class/hwmon/hwmon4");
    // A reading that is a FIFO would block an ordinary read until a writer came.
    REQUIRE(::mkfifo((good / "in1_input").c_str(), 0600) == 0);
    fs::create_directory(good / "in2_input");
    fs::create_symlink("in3_input", good / "in3_input");
    // Drivers from before the hwmon class keep their attributes in the device.
    const fs::path old =
        tree.Chip("hwmon5", {{"device/name", "w83627hf\n"}, {"device/temp1_input", "33000\n"}});

    LiveSensors sensors(tree.root(), TwoPast);
    std::map<std::string, std::string> texts;
    for (std::size_t i = 0; i < sensors.List().size(); ++i) {
        texts[sensors.List()[i].id] = sensors.Read(i);
        CAPTURE(sensors.List()[i].label);
        CHECK(sensors.List()[i].label.size() <= 48);
    }
    const std::map<std::string, std::string> expected{
        {"STIME", "14:05:07"},     {"TSYSTIN", "36 \u00B0C"}, {"TCPUTIN", ""},
        {"TAUXTI0", ""},           {"TAUXTI1", ""},           {"TAUXTI2", "43 \u00B0C"},
        {"TZZZZZZ", "44 \u00B0C"}, {"TTEMP", "45 \u00B0C"},   {"FAN1", ""},
        {"FAN2", "1875 RPM"},      {"VIN0", "1.264 V"},       {"TW83621", "33 \u00B0C"},
        {"TNCT678", "46 \u00B0C"},
    };
    CHECK(texts == expected);

    // A reading whose file goes away after the listing, or whose chip does, or that turns
    // into a FIFO, reads as empty.
    fs::remove(good / "temp1_input");
    fs::remove_all(old);
    fs::remove(good / "in0_input");
    REQUIRE(::mkfifo((good / "in0_input").c_str(), 0600) == 0);
    // One replaced by a new file renamed over it reads the new file.
    Write(good / "new_input", "47000\n");
    fs::rename(good / "new_input", good / "temp5_input");
    for (std::size_t i = 0; i < sensors.List().size(); ++i) {
        const std::string& id = sensors.List()[i].id;
        CAPTURE(id);
        if (id == "TSYSTIN" || id == "TW83621" || id == "VIN0") {
            CHECK(sensors.Read(i).empty());
        } else if (id == "TAUXTI2") {
            CHECK(sensors.Read(i) == "47 \u00B0C");
        }
    }
}

TEST_CASE("CPU use is measured from the listing on, between reads") {
    ScratchTree tree;
    const fs::path stat = tree.root() / "proc/stat";
    Write(stat, "cpu  100 0 0 900 0 0 0 0 0 0\n");
    LiveSensors sensors(tree.root(), TwoPast);
    const auto& listed = sensors.List();
    const auto cpu = static_cast<std::size_t>(
        std::ranges::find(listed, std::string(kCpuUseId), &LiveSensorInfo::id) - listed.begin());
    REQUIRE(cpu < listed.size());
    CHECK(std::ranges::count(listed, std::string(kMemoryUseId), &LiveSensorInfo::id) == 0);

    // No tick since the listing: no share yet.
    CHECK(sensors.Read(cpu) == "");
    Write(stat, "cpu  130 0 0 970 0 0 0 0 0 0\n");
    CHECK(sensors.Read(cpu) == "30 %");
    // Read again within the same tick: the share read last.
    CHECK(sensors.Read(cpu) == "30 %");
    Write(stat, "cpu  135 0 5 1060 0 0 0 0 0 0\n");
    CHECK(sensors.Read(cpu) == "10 %");
    Write(stat, "garbage\n");
    CHECK(sensors.Read(cpu) == "");
    // Counters that went back (CPUs taken offline) start a new interval.
    Write(stat, "cpu  50 0 0 500 0 0 0 0 0 0\n");
    CHECK(sensors.Read(cpu) == "10 %");
    Write(stat, "cpu  100 0 0 550 0 0 0 0 0 0\n");
    CHECK(sensors.Read(cpu) == "50 %");
}

TEST_CASE("the live sensor key holds a label and a value for each reading chosen") {
    std::setlocale(LC_TIME, "C");
    struct Case {
        const char* title;
        std::optional<std::vector<std::string>> shown;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases{
        {"every reading", std::nullopt, {}},
        {"a choice, in its order, without what the machine lacks",
         std::vector<std::string>{"FAN2", "tcpu", "TGPU", "STIME"},
         {"Label.FAN2", "Value.FAN2", "Label.TCPU", "Value.TCPU", "Label.STIME", "Value.STIME"}},
        {"an empty choice", std::vector<std::string>{}, {}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.title);
        RegistryReader key(
            std::make_unique<LiveSensorRegistry>(kFixtures / "desktop", c.shown, TwoPast));
        std::vector<std::string> names;
        OpenSensorSource(key, names);
        if (c.shown) {
            CHECK(names == c.names);
        } else {
            REQUIRE(names.size() == 2 * 20);
            CHECK(names[0] == "Label.STIME");
            CHECK(names[1] == "Value.STIME");
            CHECK(names[3] == "Value.TCPU");
        }
    }

    RegistryReader key(std::make_unique<LiveSensorRegistry>(
        kFixtures / "desktop", std::vector<std::string>{"STIME", "TCPU", "FAN2", "SMEMUTI"},
        TwoPast));
    std::vector<std::string> names;
    OpenSensorSource(key, names);
    std::vector<std::string> full;
    std::vector<std::string> valuesOnly;
    for (const std::string& name : names) {
        if (name.starts_with('V')) {
            full.push_back(FormatSensorLine(key, name, true, ' '));
            valuesOnly.push_back(FormatSensorLine(key, name, false, ' '));
        }
    }
    CHECK(full == std::vector<std::string>{"  14:05:07  ", "TCPU   41 \u00B0C", "FAN21875 RPM",
                                           "SMEMUTI 25 %"});
    CHECK(valuesOnly == std::vector<std::string>{"  14:05:07  ", "       41 \u00B0C",
                                                 "    1875 RPM", "        25 %"});
    CHECK(FormatSensorLine(key, "Value.Nothing", true, ' ') == "Nothing     ");
    std::array<std::uint8_t, 64> buffer{};
    const ValueQuery label = key.ReadValue("label.tcpu", buffer);
    CHECK(label.status == RegistryStatus::Ok);
    CHECK(label.type == RegistryType::String);
    CHECK(std::string(reinterpret_cast<const char*>(buffer.data()), label.size) ==
          std::string("CPU Package", 12));
    std::array<std::uint8_t, 4> small{};
    CHECK(key.ReadValue("Label.TCPU", small).status == RegistryStatus::MoreData);

    LiveSensorRegistry other(kFixtures / "desktop", std::nullopt, TwoPast);
    CHECK_FALSE(other.OpenKey("Software\\Other", RegistryAccess::FullRead));
    CHECK(other.ValueNames().empty());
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
        {"a pipe where the hive file goes is no feed", Hive::Pipe, "STIME",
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

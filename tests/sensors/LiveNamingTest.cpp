// The identifiers and labels of hardware readings, over features made up in memory.

#include "sensors/SensorNaming.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace corvatine;

namespace {

MonitorFeature Feature(std::string chip, std::string name, std::string label, ReadingKind kind) {
    MonitorFeature feature;
    feature.driver = chip.substr(0, chip.find('-'));
    feature.chip = std::move(chip);
    feature.name = std::move(name);
    feature.label = std::move(label);
    feature.kind = kind;
    feature.file = "/sys/class/hwmon/hwmon0/" + feature.name + "_input";
    return feature;
}

constexpr auto T = ReadingKind::Temperature;
constexpr auto F = ReadingKind::Fan;
constexpr auto V = ReadingKind::Voltage;

std::map<std::string, std::string> IdsByIdentity(const std::vector<MonitorFeature>& features) {
    const std::vector<std::string> ids = NameFeatures(features);
    std::map<std::string, std::string> byIdentity;
    for (std::size_t i = 0; i < features.size(); ++i) {
        byIdentity[features[i].chip + "/" + features[i].name] = ids[i];
    }
    return byIdentity;
}

/// 33 chips of ten inputs each, of every kind, some sharing labels.
std::vector<MonitorFeature> ManyFeatures() {
    std::vector<MonitorFeature> features;
    const ReadingKind kinds[] = {T, F, V, ReadingKind::Power, ReadingKind::Current};
    for (int chip = 0; chip < 33; ++chip) {
        const std::string name =
            "jc42-i2c-" + std::to_string(chip / 8) + "-1" + std::to_string(chip % 8);
        for (int input = 0; input < 10; ++input) {
            features.push_back(Feature(name, "in" + std::to_string(input),
                                       input < 5 ? "in" + std::to_string(input) : "VDD",
                                       kinds[input % 5]));
        }
    }
    return features;
}

} // namespace

TEST_CASE("the conventional identifiers go to the readings whose chip and label say the role") {
    struct Case {
        const char* machine;
        std::vector<MonitorFeature> features;
        std::map<std::string, std::string> roles; // identifier: chip/name, "" when none
    };
    const std::vector<Case> cases{
        {"intel desktop",
         {Feature("nct6796-isa-0290", "temp2", "CPUTIN", T),
          Feature("coretemp-isa-0000", "temp2", "Core 0", T),
          Feature("coretemp-isa-0000", "temp1", "Package id 0", T),
          Feature("nct6796-isa-0290", "fan1", "Chassis Fan 1", F),
          Feature("nct6796-isa-0290", "fan2", "CPU Fan", F),
          Feature("nct6796-isa-0290", "in0", "Vcore", V)},
         {{"TCPU", "coretemp-isa-0000/temp1"},
          {"TGPU", ""},
          {"FCPU", "nct6796-isa-0290/fan2"},
          {"VCPU", "nct6796-isa-0290/in0"}}},
        {"two sockets: the first package",
         {Feature("coretemp-isa-0001", "temp1", "Package id 1", T),
          Feature("coretemp-isa-0000", "temp1", "Package id 0", T)},
         {{"TCPU", "coretemp-isa-0000/temp1"}}},
        {"AMD with Tdie and Tctl, two cards",
         {Feature("k10temp-pci-00c3", "temp1", "Tctl", T),
          Feature("k10temp-pci-00c3", "temp2", "Tdie", T),
          Feature("amdgpu-pci-0b00", "temp1", "edge", T),
          Feature("amdgpu-pci-0300", "temp2", "junction", T),
          Feature("amdgpu-pci-0300", "temp1", "edge", T)},
         {{"TCPU", "k10temp-pci-00c3/temp2"}, {"TGPU", "amdgpu-pci-0300/temp1"}}},
        {"ThinkPad: a GPU label on the embedded controller is no GPU",
         {Feature("thinkpad-isa-0000", "temp2", "GPU", T),
          Feature("thinkpad-isa-0000", "temp1", "CPU", T),
          Feature("thinkpad-isa-0000", "fan1", "fan1", F)},
         {{"TCPU", "thinkpad-isa-0000/temp1"}, {"TGPU", ""}, {"FCPU", ""}}},
        {"Raspberry Pi: the SoC's first temperature",
         {Feature("cpu_thermal-virtual-0", "temp1", "temp1", T)},
         {{"TCPU", "cpu_thermal-virtual-0/temp1"}}},
        {"RK3588: the SoC's zone before the clusters' and the GPU's",
         {Feature("bigcore0_thermal-virtual-0", "temp1", "temp1", T),
          Feature("gpu_thermal-virtual-0", "temp1", "temp1", T),
          Feature("soc_thermal-virtual-0", "temp1", "temp1", T),
          Feature("littlecore_thermal-virtual-0", "temp1", "temp1", T)},
         {{"TCPU", "soc_thermal-virtual-0/temp1"}}},
        {"a board with the cores' zones alone: the first cluster's",
         {Feature("littlecore_thermal-virtual-0", "temp1", "temp1", T),
          Feature("bigcore1_thermal-virtual-0", "temp1", "temp1", T),
          Feature("bigcore0_thermal-virtual-0", "temp1", "temp1", T)},
         {{"TCPU", "bigcore0_thermal-virtual-0/temp1"}}},
        {"no coretemp: the package's thermal zone before a label that says CPU",
         {Feature("thinkpad-isa-0000", "temp1", "CPU", T),
          Feature("x86_pkg_temp-virtual-0", "temp1", "temp1", T),
          Feature("acpitz-acpi-0", "temp1", "temp1", T)},
         {{"TCPU", "x86_pkg_temp-virtual-0/temp1"}}},
        {"with coretemp the package's thermal zone is no TCPU",
         {Feature("x86_pkg_temp-virtual-0", "temp1", "temp1", T),
          Feature("coretemp-isa-0000", "temp1", "Package id 0", T)},
         {{"TCPU", "coretemp-isa-0000/temp1"}}},
        {"a label naming the CPU's fan wins over a chip first by name",
         {Feature("asusec-isa-0000", "fan1", "CPU_Opt", F),
          Feature("nct6798-isa-0290", "fan1", "fan1", F),
          Feature("nct6798-isa-0290", "fan2", "CPU Fan", F)},
         {{"FCPU", "nct6798-isa-0290/fan2"}}},
        {"a lower-case label names it too",
         {Feature("asusec-isa-0000", "fan1", "CPU_Opt", F),
          Feature("nct6798-isa-0290", "fan2", "cpu fan", F)},
         {{"FCPU", "nct6798-isa-0290/fan2"}}},
        {"a processor fan and a CPU core voltage by their labels",
         {Feature("dell_smm-isa-0000", "fan1", "Processor Fan", F),
          Feature("it8688-isa-0a40", "in0", "CPU Vcore", V),
          Feature("it8688-isa-0a40", "in1", "+12V", V)},
         {{"FCPU", "dell_smm-isa-0000/fan1"}, {"VCPU", "it8688-isa-0a40/in0"}}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.machine);
        const std::vector<std::string> ids = NameFeatures(c.features);
        for (const auto& [role, holder] : c.roles) {
            const auto& roleShown = role;
            CAPTURE(roleShown);
            std::string found;
            for (std::size_t i = 0; i < ids.size(); ++i) {
                if (ids[i] == role) {
                    found = c.features[i].chip + "/" + c.features[i].name;
                }
            }
            CHECK(found == holder);
        }
    }
}

TEST_CASE("an identifier depends on its own reading alone, and no reading goes without one") {
    const std::vector<MonitorFeature> all = ManyFeatures();
    const auto reference = IdsByIdentity(all);
    std::set<std::string> distinct;
    for (const auto& [identity, id] : reference) {
        const auto& identityShown = identity;
        CAPTURE(identityShown);
        CHECK(id.size() <= kMaxSensorIdLength);
        CHECK(std::ranges::all_of(
            id, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }));
        distinct.insert(id);
    }
    CHECK(distinct.size() == all.size());

    SUBCASE("in any order of discovery") {
        std::vector<MonitorFeature> shuffled = all;
        std::mt19937 random(7);
        std::ranges::shuffle(shuffled, random);
        CHECK(IdsByIdentity(shuffled) == reference);
    }
    SUBCASE("whichever other chips are there") {
        std::vector<MonitorFeature> some;
        for (std::size_t i = 0; i < all.size(); i += 3) {
            some.push_back(all[i]);
        }
        for (const auto& [identity, id] : IdsByIdentity(some)) {
            const auto& identityShown = identity;
            CAPTURE(identityShown);
            CHECK(reference.at(identity) == id);
        }
    }
}

TEST_CASE("two readings that would share an identifier both keep one, whatever their order") {
    std::vector<MonitorFeature> twins{Feature("acme-isa-0000", "temp1", "Board", T),
                                      Feature("acme-isa-0000", "temp2", "Board", T),
                                      Feature("acme-isa-0000", "temp3", "Board", T)};
    const auto forward = IdsByIdentity(twins);
    std::ranges::reverse(twins);
    CHECK(IdsByIdentity(twins) == forward);
    std::set<std::string> distinct;
    for (const auto& [identity, id] : forward) {
        distinct.insert(id);
    }
    CHECK(distinct.size() == 3);
}

TEST_CASE("a label shared by two chips says which chip") {
    const std::vector<MonitorFeature> features{Feature("jc42-i2c-0-18", "temp1", "temp1", T),
                                               Feature("jc42-i2c-0-19", "temp1", "temp1", T),
                                               Feature("nct6796-isa-0290", "fan2", "CPU Fan", F)};
    CHECK(DisplayLabels(features) ==
          std::vector<std::string>{"temp1 (jc42-i2c-0-18)", "temp1 (jc42-i2c-0-19)", "CPU Fan"});
}

TEST_CASE("of CPU fans whose labels are alike, the one that turns") {
    struct Case {
        const char* board;
        std::vector<MonitorFeature> features;
        std::set<std::string> turning; // chip/name of the fans turning now
        std::string cpuFan;            // chip/name, "" for none
        std::size_t asked;             // fans asked whether they turn
    };
    const std::vector<Case> cases{
        {"two headers said CPU, the first by chip empty",
         {Feature("asusec-isa-0000", "fan1", "CPU_Opt", F),
          Feature("nct6798-isa-0290", "fan2", "CPU", F)},
         {"nct6798-isa-0290/fan2"},
         "nct6798-isa-0290/fan2",
         2},
        {"both turn: the first by chip",
         {Feature("nct6798-isa-0290", "fan2", "CPU Fan", F),
          Feature("asusec-isa-0000", "fan1", "CPU Fan", F)},
         {"nct6798-isa-0290/fan2", "asusec-isa-0000/fan1"},
         "asusec-isa-0000/fan1",
         2},
        {"none turns: the first by chip",
         {Feature("nct6798-isa-0290", "fan2", "CPU Fan", F),
          Feature("asusec-isa-0000", "fan1", "CPU Fan", F)},
         {},
         "asusec-isa-0000/fan1",
         2},
        {"the label decides, even for a fan standing still",
         {Feature("asusec-isa-0000", "fan1", "CPU_Opt", F),
          Feature("nct6798-isa-0290", "fan2", "CPU Fan", F)},
         {"asusec-isa-0000/fan1"},
         "nct6798-isa-0290/fan2",
         0},
        {"one CPU fan: no fan is read",
         {Feature("asusec-isa-0000", "fan1", "CPU_Opt", F),
          Feature("nct6798-isa-0290", "fan2", "fan2", F)},
         {"nct6798-isa-0290/fan2"},
         "asusec-isa-0000/fan1",
         0},
        {"a fan that turns but says nothing of the CPU is no FCPU",
         {Feature("nct6798-isa-0290", "fan1", "fan1", F),
          Feature("nct6798-isa-0290", "fan2", "Chassis Fan", F)},
         {"nct6798-isa-0290/fan1"},
         "",
         0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.board);
        std::size_t asked = 0;
        const std::vector<std::string> ids =
            NameFeatures(c.features, [&](const std::vector<std::size_t>& fans) {
                std::vector<bool> turns;
                for (const std::size_t i : fans) {
                    turns.push_back(
                        c.turning.contains(c.features[i].chip + "/" + c.features[i].name));
                }
                asked += fans.size();
                return turns;
            });
        std::string found;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] == kCpuFanId) {
                found = c.features[i].chip + "/" + c.features[i].name;
            }
        }
        CHECK(found == c.cpuFan);
        CHECK(asked == c.asked);
    }
}

TEST_CASE("a key is the driver and the feature, with the chip's identity only among alike chips") {
    struct Case {
        const char* machine;
        std::vector<MonitorFeature> features;
        std::vector<std::string> keys;
    };
    const auto onDevice = [](MonitorFeature feature, std::string device) {
        feature.device = std::move(device);
        return feature;
    };
    const std::vector<Case> cases{
        {"one chip of each driver",
         {Feature("coretemp-isa-0000", "temp2", "Core 0", T),
          Feature("nct6798-isa-0290", "fan2", "CPU Fan", F),
          onDevice(Feature("amdgpu-pci-0300", "temp1", "edge", T), "1002:73bf:1da2:e445")},
         {"coretemp/temp2", "nct6798/fan2", "amdgpu/temp1"}},
        {"two sockets: the ISA address",
         {Feature("coretemp-isa-0000", "temp1", "Package id 0", T),
          Feature("coretemp-isa-0001", "temp1", "Package id 1", T)},
         {"coretemp@0000/temp1", "coretemp@0001/temp1"}},
        {"memory sensors of one bus: the I2C address",
         {Feature("jc42-i2c-3-18", "temp1", "temp1", T),
          Feature("jc42-i2c-3-19", "temp1", "temp1", T)},
         {"jc42@18/temp1", "jc42@19/temp1"}},
        {"memory sensors at one address on two buses: bus and address",
         {Feature("jc42-i2c-0-18", "temp1", "temp1", T),
          Feature("jc42-i2c-1-18", "temp1", "temp1", T),
          Feature("jc42-i2c-1-19", "temp1", "temp1", T)},
         {"jc42@0-18/temp1", "jc42@1-18/temp1", "jc42@19/temp1"}},
        {"two cards: the device's own ids, not the slot",
         {onDevice(Feature("amdgpu-pci-0b00", "temp1", "edge", T), "1002:73bf:1458:2313"),
          onDevice(Feature("amdgpu-pci-0300", "temp1", "edge", T), "1002:73bf:1da2:e445")},
         {"amdgpu@1002:73bf:1458:2313/temp1", "amdgpu@1002:73bf:1da2:e445/temp1"}},
        {"two cards alike in every id: the slot too",
         {onDevice(Feature("amdgpu-pci-0b00", "temp1", "edge", T), "1002:73bf:1da2:e445"),
          onDevice(Feature("amdgpu-pci-0300", "temp1", "edge", T), "1002:73bf:1da2:e445")},
         {"amdgpu@1002:73bf:1da2:e445-0b00/temp1", "amdgpu@1002:73bf:1da2:e445-0300/temp1"}},
        {"USB controllers: the serial number, cleaned of blanks and slashes",
         {onDevice(Feature("corsaircpro-hid-3-5", "fan1", "fan1", F), "2A41 F9/C3"),
          onDevice(Feature("corsaircpro-hid-3-6", "fan1", "fan1", F), "7D0E15B8")},
         {"corsaircpro@2A41F9C3/fan1", "corsaircpro@7D0E15B8/fan1"}},
        {"two disks whose devices say nothing: the bus's numbers",
         {Feature("nvme-pci-0100", "temp1", "Composite", T),
          Feature("nvme-pci-0400", "temp1", "Composite", T)},
         {"nvme@0100/temp1", "nvme@0400/temp1"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.machine);
        CHECK(FeatureKeys(c.features) == c.keys);
    }
}

TEST_CASE("a key says nothing of the label") {
    std::vector<MonitorFeature> features{Feature("nct6798-isa-0290", "fan2", "fan2", F)};
    const std::vector<std::string> before = FeatureKeys(features);
    features[0].label = "CPU Fan";
    CHECK(FeatureKeys(features) == before);
}

TEST_CASE("the screen name is the label's letters and digits, at most six") {
    struct Case {
        const char* driver;
        const char* name;
        const char* label;
        const char* screenName;
    };
    const Case cases[] = {
        {"coretemp", "temp2", "Core 0", "CORE0"},
        {"nct6798", "fan2", "CPU Fan", "CPUFAN"},
        {"nvme", "temp1", "Composite", "NVME"},
        {"drivetemp", "temp1", "Composite", "COMPOS"},
        {"nvme", "temp2", "Sensor 2", "SENSO2"},
        {"nct6798", "temp7", "PECI Agent 0", "PECIA0"},
        {"nct6798", "in4", "+12V", "12V"},
        {"asusec", "fan1", "CPU_Opt", "CPUOPT"},
        {"amdgpu", "temp2", "junction", "JUNCTI"},
        {"nct6798", "fan1", "fan1", "FAN1"},
        {"corsaircpro", "fan1", "fan1 4pin", "FAN14P"},
        {"acme", "temp12", "Board Sensor 123456", "B23456"},
        {"acme", "temp3", "\xC3\xA9\xC3\xA9", "TEMP3"},
        {"acme", "temp4", "", "TEMP4"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.label);
        CHECK(ScreenNameOf(c.driver, c.name, c.label) == c.screenName);
    }
}

TEST_CASE("screen names are unique, the roles' and the system's kept, in any order") {
    std::vector<MonitorFeature> features{
        Feature("coretemp-isa-0000", "temp1", "Package id 0", T),
        Feature("coretemp-isa-0000", "temp2", "Core 0", T),
        Feature("coretemp-isa-0001", "temp2", "Core 0", T),
        Feature("jc42-i2c-0-18", "temp1", "temp1", T),
        Feature("jc42-i2c-0-19", "temp1", "temp1", T),
        Feature("jc42-i2c-1-18", "temp1", "temp1", T),
        Feature("acme-isa-0000", "temp1", "TEMP12", T),
        Feature("acme-isa-0000", "temp2", "Stime", T),
        Feature("acme-isa-0000", "temp3", "TCPU", T),
    };
    const auto names = [](const std::vector<MonitorFeature>& listed) {
        const std::vector<std::string> keys = FeatureKeys(listed);
        std::vector<std::string> roles(listed.size());
        for (std::size_t i = 0; i < listed.size(); ++i) {
            if (listed[i].label == "Package id 0") {
                roles[i] = "TCPU";
            }
        }
        const std::vector<std::string> screen =
            ScreenNames(listed, keys, roles, {kTimeId, kCpuUseId, kMemoryUseId});
        std::map<std::string, std::string> byKey;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            byKey[keys[i]] = screen[i];
        }
        return byKey;
    };
    const std::map<std::string, std::string> expected{
        {"coretemp@0000/temp1", "TCPU"},   {"coretemp@0000/temp2", "CORE0"},
        {"coretemp@0001/temp2", "CORE02"}, {"jc42@0-18/temp1", "TEMP1"},
        {"jc42@19/temp1", "TEMP14"},       {"jc42@1-18/temp1", "TEMP13"},
        {"acme/temp1", "TEMP12"},          {"acme/temp2", "STIME2"},
        {"acme/temp3", "TCPU2"},
    };
    const std::map<std::string, std::string> listedFirst = names(features);
    for (const auto& entry : expected) {
        CAPTURE(entry.first);
        CHECK(listedFirst.at(entry.first) == entry.second);
    }
    // The same names whatever the order the readings are listed in.
    std::rotate(features.begin(), features.begin() + 1, features.end());
    std::rotate(features.begin(), features.end() - 1, features.end());
    std::reverse(features.begin() + 1, features.end());
    CHECK(names(features) == listedFirst);
}

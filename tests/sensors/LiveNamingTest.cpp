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

#include "sensors/SensorNaming.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <set>

namespace corvatine {

namespace {

enum class ChipRole { Cpu, Gpu, Disk, Board };

ChipRole RoleOf(std::string_view chipName) {
    constexpr std::array<std::string_view, 7> kCpuChips{
        "coretemp", "k10temp", "k8temp", "zenpower", "cpu_thermal", "via_cputemp", "fam15h_power"};
    constexpr std::array<std::string_view, 5> kGpuChips{"amdgpu", "radeon", "nouveau", "i915",
                                                        "xe"};
    constexpr std::array<std::string_view, 2> kDiskChips{"nvme", "drivetemp"};
    if (std::ranges::find(kCpuChips, chipName) != kCpuChips.end()) {
        return ChipRole::Cpu;
    }
    if (std::ranges::find(kGpuChips, chipName) != kGpuChips.end()) {
        return ChipRole::Gpu;
    }
    if (std::ranges::find(kDiskChips, chipName) != kDiskChips.end()) {
        return ChipRole::Disk;
    }
    return ChipRole::Board;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return Upper(x) == Upper(y); });
}

/// The number after `prefix` when `label` is exactly the prefix and a number ("Core 3").
std::optional<int> NumberAfter(std::string_view label, std::string_view prefix) {
    if (label.size() <= prefix.size() ||
        !EqualsIgnoringCase(label.substr(0, prefix.size()), prefix)) {
        return std::nullopt;
    }
    const std::string_view digits = label.substr(prefix.size());
    if (digits.size() > 4 || !std::ranges::all_of(digits, IsDigit)) {
        return std::nullopt;
    }
    int number = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return number;
}

std::string Numbered(std::string_view stem, int number) {
    return std::string(stem) + std::to_string(number);
}

/// The first input of a kind is plain ("PCPU"), later ones carry their number ("PCPU2").
std::string FirstPlain(std::string_view stem, int index) {
    return index == 1 ? std::string(stem) : Numbered(stem, index);
}

struct Naming {
    std::string id;
    std::string label;
    SensorRank rank = SensorRank::Other;
};

class InputNamer {
public:
    InputNamer(const HwmonChip& chip, ChipRole role, int diskNumber)
        : chip_(chip), role_(role), diskNumber_(diskNumber),
          hasTdie_(std::ranges::any_of(chip.inputs, [](const HwmonInput& input) {
              return input.kind == SensorKind::Temperature &&
                     EqualsIgnoringCase(input.label, "Tdie");
          })) {}

    Naming Name(const HwmonInput& input) const {
        Naming naming;
        naming.label = Prefix() + " " + (input.label.empty() ? Stem(input) : input.label);
        switch (input.kind) {
        case SensorKind::Temperature:
            NameTemperature(input, naming);
            break;
        case SensorKind::Fan:
            naming.rank = SensorRank::Fan;
            naming.id = FanId(input);
            break;
        case SensorKind::Voltage:
            naming.id = VoltageId(input);
            break;
        case SensorKind::Power:
            naming.id = MeterId(input, "PCPU", "PGPU", 'P', "PWR");
            break;
        case SensorKind::Current:
            naming.id = MeterId(input, "ICPU", "IGPU", 'I', "CURR");
            break;
        }
        return naming;
    }

private:
    std::string Prefix() const {
        switch (role_) {
        case ChipRole::Cpu:
            return "CPU";
        case ChipRole::Gpu:
            return "GPU";
        case ChipRole::Disk:
            return Numbered("Disk ", diskNumber_);
        case ChipRole::Board:
            break;
        }
        return chip_.name;
    }

    static std::string Stem(const HwmonInput& input) {
        return Numbered(AttributePrefix(input.kind), input.index);
    }

    /// A letter for the kind, then the label, or the chip's name and the input's number.
    std::string LabelledId(const HwmonInput& input, char kindLetter) const {
        const std::string text =
            input.label.empty() ? chip_.name + " " + std::to_string(input.index) : input.label;
        return kindLetter + CompactName(text, kMaxSensorIdLength - 1);
    }

    void NameTemperature(const HwmonInput& input, Naming& naming) const {
        const std::string& label = input.label;
        const bool unlabelledFirst = label.empty() && input.index == 1;
        switch (role_) {
        case ChipRole::Cpu:
            if (const auto package = NumberAfter(label, "Package id ")) {
                naming.id = FirstPlain("TCPU", *package + 1);
                naming.label =
                    *package == 0 ? "CPU Package" : Numbered("CPU Package ", *package + 1);
                naming.rank = SensorRank::CpuTemperature;
            } else if (const auto core = NumberAfter(label, "Core ")) {
                naming.id = Numbered("TCC", *core + 1);
                naming.label = Numbered("CPU Core ", *core + 1);
            } else if (const auto die = NumberAfter(label, "Tccd")) {
                naming.id = Numbered("TCCD", *die);
            } else if (EqualsIgnoringCase(label, "Tdie") ||
                       (EqualsIgnoringCase(label, "Tctl") && !hasTdie_) || unlabelledFirst) {
                // Tctl is offset for fan control on some processors; Tdie, where the
                // driver offers it, is the die's own temperature.
                naming.id = "TCPU";
                naming.rank = SensorRank::CpuTemperature;
                if (unlabelledFirst) {
                    naming.label = "CPU";
                }
            } else if (label.empty()) {
                naming.id = Numbered("TCPU", input.index);
            } else {
                naming.id = LabelledId(input, 'T');
            }
            return;
        case ChipRole::Gpu:
            if (EqualsIgnoringCase(label, "edge") || unlabelledFirst) {
                naming.id = "TGPU";
                naming.rank = SensorRank::GpuTemperature;
                if (unlabelledFirst) {
                    naming.label = "GPU";
                }
            } else if (EqualsIgnoringCase(label, "junction")) {
                naming.id = "TGPUHOT";
            } else if (EqualsIgnoringCase(label, "mem")) {
                naming.id = "TGPUMEM";
            } else if (label.empty()) {
                naming.id = Numbered("TGPU", input.index);
            } else {
                naming.id = LabelledId(input, 'T');
            }
            return;
        case ChipRole::Disk: {
            const std::string disk = Numbered("THDD", diskNumber_);
            if (EqualsIgnoringCase(label, "Composite") || unlabelledFirst) {
                naming.id = disk;
                if (unlabelledFirst) {
                    naming.label = Prefix();
                }
            } else {
                naming.id =
                    Numbered(disk + "S", NumberAfter(label, "Sensor ").value_or(input.index));
            }
            return;
        }
        case ChipRole::Board:
            naming.id = LabelledId(input, 'T');
            return;
        }
    }

    std::string FanId(const HwmonInput& input) const {
        const std::string compact = CompactName(input.label, input.label.size());
        if (compact.find("CPU") != std::string::npos ||
            compact.find("PROCESSOR") != std::string::npos) {
            return "FCPU";
        }
        if (role_ == ChipRole::Gpu) {
            return FirstPlain("FGPU", input.index);
        }
        return Numbered("FAN", input.index);
    }

    std::string VoltageId(const HwmonInput& input) const {
        const std::string compact = CompactName(input.label, kMaxSensorIdLength);
        constexpr std::array<std::string_view, 4> kCoreVoltages{"VCORE", "CPUCORE", "CPUVCORE",
                                                                "VCPU"};
        if (std::ranges::find(kCoreVoltages, compact) != kCoreVoltages.end()) {
            return "VCPU";
        }
        if (role_ == ChipRole::Gpu &&
            (compact == "VDDGFX" || (compact.empty() && input.index == 0))) {
            return "VGPU";
        }
        if (input.label.empty()) {
            return Numbered("VIN", input.index);
        }
        // Labels that already name a voltage ("Vbat", "vddnb") keep their own V.
        return compact.starts_with('V') ? compact
                                        : "V" + CompactName(input.label, kMaxSensorIdLength - 1);
    }

    std::string MeterId(const HwmonInput& input, std::string_view cpu, std::string_view gpu,
                        char letter, std::string_view unlabelled) const {
        if (role_ == ChipRole::Cpu) {
            return FirstPlain(cpu, input.index);
        }
        if (role_ == ChipRole::Gpu) {
            return FirstPlain(gpu, input.index);
        }
        if (input.label.empty()) {
            return Numbered(unlabelled, input.index);
        }
        return letter + CompactName(input.label, kMaxSensorIdLength - 1);
    }

    const HwmonChip& chip_;
    ChipRole role_;
    int diskNumber_;
    bool hasTdie_;
};

/// `id` cut to seven characters, or, when that is taken, the first free one of it with a
/// letter from B to Z at its end (in place of its last character when it has seven).
std::optional<std::string> FreeId(std::string id, const std::set<std::string>& taken) {
    if (id.size() > kMaxSensorIdLength) {
        id.resize(kMaxSensorIdLength);
    }
    if (!id.empty() && !taken.contains(id)) {
        return id;
    }
    const std::string stem = id.size() < kMaxSensorIdLength ? id : id.substr(0, id.size() - 1);
    for (char letter = 'B'; letter <= 'Z'; ++letter) {
        std::string candidate = stem + letter;
        if (!taken.contains(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace

std::string CompactName(std::string_view text, std::size_t room) {
    std::vector<std::string> words;
    for (std::size_t pos = 0; pos < text.size();) {
        const char c = text[pos];
        if (!IsLetter(c) && !IsDigit(c)) {
            ++pos;
            continue;
        }
        const bool digits = IsDigit(c);
        std::string word;
        for (; pos < text.size() && (digits ? IsDigit(text[pos]) : IsLetter(text[pos])); ++pos) {
            word += Upper(text[pos]);
        }
        words.push_back(std::move(word));
    }
    std::string joined;
    for (const std::string& word : words) {
        joined += word;
    }
    if (joined.size() <= room || words.empty() || !IsDigit(words.back().front()) ||
        words.back().size() >= room) {
        return joined.substr(0, room);
    }
    const std::string& number = words.back();
    return joined.substr(0, room - number.size()) + number;
}

std::vector<NamedInput> NameHwmonInputs(const std::vector<HwmonChip>& chips) {
    std::vector<std::size_t> order(chips.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::ranges::stable_sort(order, {}, [&chips](std::size_t i) { return RoleOf(chips[i].name); });

    std::set<std::string> taken{std::string(kTimeId), std::string(kCpuUseId),
                                std::string(kMemoryUseId)};
    std::vector<NamedInput> named;
    int disks = 0;
    for (const std::size_t chipIndex : order) {
        const HwmonChip& chip = chips[chipIndex];
        const ChipRole role = RoleOf(chip.name);
        if (role == ChipRole::Disk) {
            ++disks;
        }
        const InputNamer namer(chip, role, disks);
        for (std::size_t inputIndex = 0; inputIndex < chip.inputs.size(); ++inputIndex) {
            Naming naming = namer.Name(chip.inputs[inputIndex]);
            const auto id = FreeId(naming.id, taken);
            if (!id) {
                continue;
            }
            taken.insert(*id);
            named.push_back({chipIndex, inputIndex, *id, std::move(naming.label), naming.rank});
        }
    }
    return named;
}

std::vector<std::string> ParseSensorChoice(std::string_view show) {
    std::vector<std::string> ids;
    while (!show.empty()) {
        const std::size_t comma = show.find(',');
        std::string id;
        for (const char c : show.substr(0, comma)) {
            if (c != ' ' && c != '\t') {
                id += Upper(c);
            }
        }
        if (!id.empty() && std::ranges::find(ids, id) == ids.end()) {
            ids.push_back(std::move(id));
        }
        if (comma == std::string_view::npos) {
            break;
        }
        show.remove_prefix(comma + 1);
    }
    return ids;
}

} // namespace corvatine

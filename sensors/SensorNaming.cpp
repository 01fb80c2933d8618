#include "sensors/SensorNaming.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>

namespace corvatine {

namespace {

/// The CPU's own sensors, and the thermal zones that stand for the whole CPU on a system on a
/// chip (the kernel names a zone's hwmon chip after the zone, its dashes made underscores).
constexpr std::array<std::string_view, 7> kCpuDrivers{
    "coretemp", "k10temp", "k8temp", "zenpower", "via_cputemp", "cpu_thermal", "soc_thermal"};
/// Thermal zones of one cluster of a CPU's cores: "bigcore0_thermal", "littlecore_thermal".
constexpr std::array<std::string_view, 2> kCpuClusterZones{"bigcore", "littlecore"};
constexpr std::array<std::string_view, 5> kGpuDrivers{"amdgpu", "radeon", "nouveau", "i915", "xe"};

/// Letters and digits that cannot be mistaken for one another (no I, L, O, U).
constexpr std::string_view kIdAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperLettersAndDigits(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const char u = Upper(c);
        if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
            out += u;
        }
    }
    return out;
}

bool Says(const MonitorFeature& feature, std::string_view word) {
    return UpperLettersAndDigits(feature.label).find(word) != std::string::npos;
}

bool IsOneOf(std::string_view driver, auto const& drivers) {
    return std::ranges::find(drivers, driver) != drivers.end();
}

bool IsCpuClusterZone(std::string_view driver) {
    return driver.ends_with("_thermal") &&
           std::ranges::any_of(kCpuClusterZones, [&](std::string_view cluster) {
               return driver.starts_with(cluster);
           });
}

/// How well a fan's label says it cools the CPU: 0 when it names the CPU's fan, 1 when it
/// only says CPU (a header beside it: "CPU_Opt"), nothing when it says neither.
std::optional<int> CpuFanLabelRank(const MonitorFeature& fan) {
    if (!Says(fan, "CPU") && !Says(fan, "PROCESSOR")) {
        return std::nullopt;
    }
    return Says(fan, "FAN") ? 0 : 1;
}

/// The feature with the lowest rank, ties going to the chip first by its features' keys
/// (which a card moved to another slot keeps), then to the feature first in its chip;
/// nothing when every rank is empty.
template <typename RankOf>
std::optional<std::size_t> Lowest(const std::vector<MonitorFeature>& features,
                                  const std::vector<std::string>& chipOrder, RankOf rankOf) {
    std::optional<std::size_t> best;
    std::tuple<int, std::string_view, std::size_t> bestKey;
    for (std::size_t i = 0; i < features.size(); ++i) {
        const std::optional<int> rank = rankOf(features[i]);
        if (!rank) {
            continue;
        }
        const auto key = std::make_tuple(*rank, std::string_view(chipOrder[i]), i);
        if (!best || key < bestKey) {
            best = i;
            bestKey = key;
        }
    }
    return best;
}

/// FNV-1a, then mixed so that names differing in one character share no leading bits.
std::uint64_t Hash(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    hash ^= hash >> 30;
    hash *= 0xbf58476d1ce4e5b9ULL;
    hash ^= hash >> 27;
    hash *= 0x94d049bb133111ebULL;
    hash ^= hash >> 31;
    return hash;
}

std::string HashedId(char letter, std::string_view identity) {
    std::uint64_t hash = Hash(identity);
    std::string id(1, letter);
    for (std::size_t i = 1; i < kMaxSensorIdLength; ++i) {
        id += kIdAlphabet[hash >> 59];
        hash <<= 5;
    }
    return id;
}

std::string Identity(const MonitorFeature& feature) {
    return feature.chip + '\x1f' + feature.label;
}

} // namespace

std::string HashedSensorId(char letter, std::string_view identity) {
    return HashedId(letter, identity);
}

char KindLetter(ReadingKind kind) {
    switch (kind) {
    case ReadingKind::Temperature:
        return 'T';
    case ReadingKind::Fan:
        return 'F';
    case ReadingKind::Voltage:
        return 'V';
    case ReadingKind::Power:
        return 'P';
    case ReadingKind::Energy:
        return 'E';
    case ReadingKind::Current:
        return 'I';
    case ReadingKind::Humidity:
        return 'H';
    case ReadingKind::Vid:
        return 'D';
    case ReadingKind::Intrusion:
        return 'X';
    case ReadingKind::Beep:
        return 'B';
    }
    return 'Q';
}

ConventionalRoles FindConventionalRoles(const std::vector<MonitorFeature>& features,
                                        const FanTurning& turning) {
    ConventionalRoles roles;
    // Each feature's chip as its key names it: the key without the feature's own name.
    std::vector<std::string> chipOrder = FeatureKeys(features);
    for (std::string& key : chipOrder) {
        key.resize(key.rfind('/'));
    }
    // The first temperature of each chip, by its place in the list.
    std::map<std::string_view, std::size_t> firstTemperature;
    for (std::size_t i = features.size(); i-- > 0;) {
        if (features[i].kind == ReadingKind::Temperature) {
            firstTemperature[features[i].chip] = i;
        }
    }
    const auto isFirstTemperature = [&](const MonitorFeature& feature) {
        return &features[firstTemperature[feature.chip]] == &feature;
    };
    roles.cpuTemperature =
        Lowest(features, chipOrder, [&](const MonitorFeature& f) -> std::optional<int> {
            if (f.kind != ReadingKind::Temperature) {
                return std::nullopt;
            }
            if (IsOneOf(f.driver, kCpuDrivers)) {
                if (f.label == "Package id 0") {
                    return 0;
                }
                if (f.label == "Tdie") {
                    return 1;
                }
                if (f.label == "Tctl") {
                    return 2;
                }
                if (isFirstTemperature(f)) {
                    return 3;
                }
                return std::nullopt;
            }
            if (IsCpuClusterZone(f.driver)) {
                return isFirstTemperature(f) ? std::optional(4) : std::nullopt;
            }
            if (f.driver == "x86_pkg_temp") {
                return isFirstTemperature(f) ? std::optional(5) : std::nullopt;
            }
            return Says(f, "CPU") ? std::optional(6) : std::nullopt;
        });
    roles.gpuTemperature =
        Lowest(features, chipOrder, [&](const MonitorFeature& f) -> std::optional<int> {
            if (f.kind != ReadingKind::Temperature || !IsOneOf(f.driver, kGpuDrivers)) {
                return std::nullopt;
            }
            if (f.label == "edge") {
                return 0;
            }
            return isFirstTemperature(f) ? std::optional(1) : std::nullopt;
        });
    const auto cpuFanRank = [](const MonitorFeature& f) -> std::optional<int> {
        return f.kind == ReadingKind::Fan ? CpuFanLabelRank(f) : std::nullopt;
    };
    roles.cpuFan = Lowest(features, chipOrder, cpuFanRank);
    if (roles.cpuFan && turning) {
        // Labels alike: an empty header reads 0 for good, the fan on the CPU turns.
        const int rank = *cpuFanRank(features[*roles.cpuFan]);
        std::vector<std::size_t> alike;
        for (std::size_t i = 0; i < features.size(); ++i) {
            if (cpuFanRank(features[i]) == rank) {
                alike.push_back(i);
            }
        }
        if (alike.size() > 1) {
            const std::vector<bool> turns = turning(alike);
            const std::optional<std::size_t> turningFan =
                Lowest(features, chipOrder, [&](const MonitorFeature& f) -> std::optional<int> {
                    const auto i = static_cast<std::size_t>(&f - features.data());
                    const auto k = std::ranges::find(alike, i);
                    return k != alike.end() && turns.at(static_cast<std::size_t>(k - alike.begin()))
                               ? std::optional(0)
                               : std::nullopt;
                });
            if (turningFan) {
                roles.cpuFan = turningFan;
            }
        }
    }
    roles.cpuVoltage =
        Lowest(features, chipOrder, [](const MonitorFeature& f) -> std::optional<int> {
            return f.kind == ReadingKind::Voltage && (Says(f, "CPU") || Says(f, "VCORE"))
                       ? std::optional(0)
                       : std::nullopt;
        });
    return roles;
}

std::vector<std::string> ConventionalRoleIds(const std::vector<MonitorFeature>& features,
                                             const FanTurning& turning) {
    std::vector<std::string> ids(features.size());
    const ConventionalRoles roles = FindConventionalRoles(features, turning);
    for (const auto& [role, id] :
         {std::pair{roles.cpuTemperature, kCpuTemperatureId},
          std::pair{roles.gpuTemperature, kGpuTemperatureId}, std::pair{roles.cpuFan, kCpuFanId},
          std::pair{roles.cpuVoltage, kCpuVoltageId}}) {
        if (role) {
            ids[*role] = id;
        }
    }
    return ids;
}

std::vector<std::string> NameFeatures(const std::vector<MonitorFeature>& features,
                                      const FanTurning& turning) {
    std::vector<std::string> ids = ConventionalRoleIds(features, turning);
    // Features that would share an identifier: the first by name keeps it, the others
    // take one made with their names too.
    std::map<std::string, std::vector<std::size_t>> byId;
    for (std::size_t i = 0; i < features.size(); ++i) {
        if (ids[i].empty()) {
            byId[HashedId(KindLetter(features[i].kind), Identity(features[i]))].push_back(i);
        }
    }
    std::set<std::string> taken;
    for (const auto& [id, sharing] : byId) {
        taken.insert(id);
    }
    for (auto& [id, sharing] : byId) {
        std::ranges::sort(sharing, {}, [&](std::size_t i) {
            return std::tie(features[i].name, features[i].file);
        });
        ids[sharing.front()] = id;
        for (std::size_t k = 1; k < sharing.size(); ++k) {
            const MonitorFeature& feature = features[sharing[k]];
            std::string identity = Identity(feature) + '\x1f' + feature.name;
            std::string candidate = HashedId(KindLetter(feature.kind), identity);
            while (taken.contains(candidate)) {
                identity += '\x1f';
                candidate = HashedId(KindLetter(feature.kind), identity);
            }
            taken.insert(candidate);
            ids[sharing[k]] = std::move(candidate);
        }
    }
    return ids;
}

namespace {

/// The chip's name past its driver and bus type: "0-18" of "jc42-i2c-0-18", "0300" of
/// "amdgpu-pci-0300".
std::string_view BusInstance(const MonitorFeature& feature) {
    std::string_view rest = feature.chip;
    if (rest.starts_with(feature.driver) && rest.size() > feature.driver.size()) {
        rest.remove_prefix(feature.driver.size() + 1);
    }
    const auto dash = rest.find('-');
    return dash == std::string_view::npos ? std::string_view() : rest.substr(dash + 1);
}

std::string_view BusType(const MonitorFeature& feature) {
    std::string_view rest = feature.chip;
    if (rest.starts_with(feature.driver) && rest.size() > feature.driver.size()) {
        rest.remove_prefix(feature.driver.size() + 1);
    }
    return rest.substr(0, rest.find('-'));
}

/// The device's own identity, without the characters that would make a key hard to write.
std::string DeviceIdentity(const MonitorFeature& feature) {
    std::string identity;
    for (const char c : feature.device) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '.' || c == ':' || c == '_' || c == '-') {
            identity += c;
        }
    }
    return identity;
}

/// The chip's identity that no renumbering of its bus changes: the device's own, else the
/// address of an I2C or ISA chip; empty where the hardware tells none.
std::string StableIdentity(const MonitorFeature& feature) {
    std::string identity = DeviceIdentity(feature);
    if (!identity.empty()) {
        return identity;
    }
    const std::string_view bus = BusType(feature);
    if (bus == "i2c" || bus == "isa") {
        const std::string_view instance = BusInstance(feature);
        return std::string(instance.substr(instance.rfind('-') + 1));
    }
    return {};
}

std::string Joined(std::string_view first, std::string_view second) {
    if (first.empty() || second.empty()) {
        return std::string(first.empty() ? second : first);
    }
    return std::string(first) + '-' + std::string(second);
}

} // namespace

std::vector<std::string> FeatureKeys(const std::vector<MonitorFeature>& features) {
    // The chips of each driver, by name, with a feature standing for each.
    std::map<std::string_view, std::map<std::string_view, std::size_t>> chipsOfDriver;
    for (std::size_t i = 0; i < features.size(); ++i) {
        chipsOfDriver[features[i].driver].emplace(features[i].chip, i);
    }
    std::map<std::string_view, std::string> chipIdentity;
    for (const auto& [driver, chips] : chipsOfDriver) {
        if (chips.size() == 1) {
            chipIdentity[chips.begin()->first].clear();
            continue;
        }
        std::map<std::string, std::vector<std::string_view>> byStable;
        for (const auto& [chip, i] : chips) {
            byStable[StableIdentity(features[i])].push_back(chip);
        }
        for (const auto& [stable, alike] : byStable) {
            for (const std::string_view chip : alike) {
                const MonitorFeature& feature = features[chips.at(chip)];
                // The bus's instance numbers hold the address already.
                chipIdentity[chip] = alike.size() == 1
                                         ? stable
                                         : Joined(DeviceIdentity(feature), BusInstance(feature));
            }
        }
    }
    std::vector<std::string> keys;
    keys.reserve(features.size());
    for (const MonitorFeature& feature : features) {
        const std::string& identity = chipIdentity[feature.chip];
        keys.push_back(feature.driver + (identity.empty() ? "" : "@" + identity) + "/" +
                       feature.name);
    }
    return keys;
}

bool IsConventionalRoleId(std::string_view id) {
    return id == kCpuTemperatureId || id == kGpuTemperatureId || id == kCpuFanId ||
           id == kCpuVoltageId;
}

std::string ScreenNameOf(std::string_view driver, std::string_view name, std::string_view label) {
    if (driver == "nvme" && label == "Composite") {
        return "NVME";
    }
    std::string letters = UpperLettersAndDigits(label);
    if (letters.empty()) {
        letters = UpperLettersAndDigits(name);
    }
    if (letters.size() <= kMaxSensorIdLength) {
        return letters;
    }
    std::size_t digits = 0;
    while (digits < letters.size() && digits + 1 < kMaxSensorIdLength &&
           letters[letters.size() - 1 - digits] >= '0' &&
           letters[letters.size() - 1 - digits] <= '9') {
        ++digits;
    }
    return letters.substr(0, kMaxSensorIdLength - digits) + letters.substr(letters.size() - digits);
}

std::vector<std::string> ScreenNames(const std::vector<MonitorFeature>& features,
                                     const std::vector<std::string>& keys,
                                     const std::vector<std::string>& roleIds,
                                     const std::vector<std::string_view>& reserved) {
    std::vector<std::string> names(features.size());
    std::set<std::string> taken(reserved.begin(), reserved.end());
    std::map<std::string, std::vector<std::size_t>> byBase;
    for (std::size_t i = 0; i < features.size(); ++i) {
        if (!roleIds[i].empty()) {
            names[i] = roleIds[i];
            taken.insert(roleIds[i]);
        }
    }
    for (std::size_t i = 0; i < features.size(); ++i) {
        if (roleIds[i].empty()) {
            byBase[ScreenNameOf(features[i].driver, features[i].name, features[i].label)].push_back(
                i);
        }
    }
    // Every plain name first, so that a suffixed one never takes another reading's.
    for (auto& [base, alike] : byBase) {
        std::ranges::sort(alike, {}, [&](std::size_t i) { return std::string_view(keys[i]); });
        if (!taken.contains(base)) {
            names[alike.front()] = base;
            taken.insert(base);
        }
    }
    for (const auto& [base, alike] : byBase) {
        int suffix = 2;
        for (const std::size_t i : alike) {
            if (!names[i].empty()) {
                continue;
            }
            std::string candidate;
            do {
                const std::string digits = std::to_string(suffix++);
                candidate = base.substr(0, kMaxSensorIdLength - digits.size()) + digits;
            } while (taken.contains(candidate));
            taken.insert(candidate);
            names[i] = std::move(candidate);
        }
    }
    return names;
}

std::vector<std::string> DisplayLabels(const std::vector<MonitorFeature>& features) {
    std::map<std::string_view, std::set<std::string_view>> chipsOfLabel;
    for (const MonitorFeature& feature : features) {
        chipsOfLabel[feature.label].insert(feature.chip);
    }
    std::vector<std::string> labels;
    labels.reserve(features.size());
    for (const MonitorFeature& feature : features) {
        labels.push_back(chipsOfLabel[feature.label].size() > 1
                             ? feature.label + " (" + feature.chip + ")"
                             : feature.label);
    }
    return labels;
}

std::vector<std::string> ParseSensorChoice(std::string_view show) {
    std::vector<std::string> ids;
    std::string id;
    const auto flush = [&] {
        if (!id.empty() && std::ranges::find(ids, id) == ids.end()) {
            ids.push_back(id);
        }
        id.clear();
    };
    for (const char c : show) {
        if (c == ',' || c == ';' || c == ' ' || c == '\t') {
            flush();
        } else {
            id += Upper(c);
        }
    }
    flush();
    return ids;
}

} // namespace corvatine

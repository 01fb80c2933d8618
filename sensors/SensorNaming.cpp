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

/// The feature with the lowest rank, ties going to the chip first by name, then to the
/// feature first in its chip; nothing when every rank is empty.
template <typename RankOf>
std::optional<std::size_t> Lowest(const std::vector<MonitorFeature>& features, RankOf rankOf) {
    std::optional<std::size_t> best;
    std::tuple<int, std::string_view, std::size_t> bestKey;
    for (std::size_t i = 0; i < features.size(); ++i) {
        const std::optional<int> rank = rankOf(features[i]);
        if (!rank) {
            continue;
        }
        const auto key = std::make_tuple(*rank, std::string_view(features[i].chip), i);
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
    roles.cpuTemperature = Lowest(features, [&](const MonitorFeature& f) -> std::optional<int> {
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
    roles.gpuTemperature = Lowest(features, [&](const MonitorFeature& f) -> std::optional<int> {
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
    roles.cpuFan = Lowest(features, cpuFanRank);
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
                Lowest(features, [&](const MonitorFeature& f) -> std::optional<int> {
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
    roles.cpuVoltage = Lowest(features, [](const MonitorFeature& f) -> std::optional<int> {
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

#include "sensors/LiveSensors.h"

#include "sensors/KernelFiles.h"
#include "sensors/SensorFeed.h"
#include "sensors/SensorText.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <tuple>
#include <utility>

namespace corvatine {

namespace fs = std::filesystem;

namespace {

/// A number in a sysfs attribute, with room for a newline and some slack.
constexpr std::size_t kValueFileLimit = 32;
/// The figures read are on the first lines of these files.
constexpr std::size_t kProcFileLimit = 4096;

constexpr std::string_view kLabelPrefix = "Label.";
constexpr std::string_view kValuePrefix = "Value.";

std::string UpperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::string TextOfReading(SensorKind kind, std::int64_t value) {
    switch (kind) {
    case SensorKind::Temperature:
        return TemperatureText(value);
    case SensorKind::Fan:
        return FanText(value);
    case SensorKind::Voltage:
        return VoltageText(value);
    case SensorKind::Power:
        return PowerText(value);
    case SensorKind::Current:
        return CurrentText(value);
    }
    return {};
}

/// Whether a fan reads 0 RPM, or nothing at all.
bool StandsStill(KernelAttribute& fan) {
    const auto text = fan.Read(kValueFileLimit);
    return (text ? ParseKernelInteger(*text) : std::nullopt).value_or(0) == 0;
}

} // namespace

std::tm LocalTimeNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

LiveSensors::LiveSensors(fs::path root, std::function<std::tm()> localTime)
    : localTime_(std::move(localTime)), procStat_(root / "proc/stat"),
      procMeminfo_(root / "proc/meminfo") {
    struct Listed {
        LiveSensorInfo info;
        Source source;
    };
    std::vector<Listed> listed;
    listed.push_back({{std::string(kTimeId), "Time", "system clock", SensorRank::Time}, Source{}});
    lastCpuTimes_ = SampleCpuTimes();
    if (lastCpuTimes_) {
        listed.push_back(
            {{std::string(kCpuUseId), "CPU Use", "system /proc/stat", SensorRank::CpuUse},
             Source{.origin = Origin::CpuUse}});
    }
    if (MemoryUsePercent(procMeminfo_.Read(kProcFileLimit).value_or(""))) {
        listed.push_back({{std::string(kMemoryUseId), "Memory Use", "system /proc/meminfo",
                           SensorRank::MemoryUse},
                          Source{.origin = Origin::MemoryUse}});
    }
    const std::vector<HwmonChip> chips = ScanHwmon(root);
    for (NamedInput& named : NameHwmonInputs(chips)) {
        const HwmonChip& chip = chips[named.chip];
        const HwmonInput& input = chip.inputs[named.input];
        Source source{.origin = Origin::Hwmon, .kind = input.kind};
        source.reading.emplace(chip.directory / input.file);
        if (input.hasFault) {
            source.fault.emplace(chip.directory / (AttributePrefix(input.kind) +
                                                   std::to_string(input.index) + "_fault"));
        }
        if (named.rank == SensorRank::Fan && StandsStill(*source.reading)) {
            // A header with no fan on it reads 0 for good; a line of the few that fit the
            // screen goes to a reading instead.
            named.rank = SensorRank::Other;
        }
        listed.push_back({{std::move(named.id), std::move(named.label),
                           chip.name + " /" + chip.listedPath + "/" + input.file, named.rank},
                          std::move(source)});
    }
    std::ranges::stable_sort(listed, {}, [](const Listed& item) {
        return std::make_pair(item.info.rank, item.source.kind);
    });
    for (Listed& item : listed) {
        listed_.push_back(std::move(item.info));
        sources_.push_back(std::move(item.source));
    }
}

std::string LiveSensors::Read(std::size_t which) {
    Source& source = sources_.at(which);
    switch (source.origin) {
    case Origin::Time:
        return TimeOfDayText(localTime_());
    case Origin::CpuUse:
        return ReadCpuUse();
    case Origin::MemoryUse:
        return ReadMemoryUse();
    case Origin::Hwmon:
        return ReadHwmon(source);
    }
    return {};
}

std::string LiveSensors::ReadHwmon(Source& source) {
    if (source.fault) {
        const auto fault = source.fault->Read(kValueFileLimit);
        if (fault && ParseKernelInteger(*fault).value_or(0) != 0) {
            return {};
        }
    }
    const auto text = source.reading->Read(kValueFileLimit);
    const auto value = text ? ParseKernelInteger(*text) : std::nullopt;
    return value ? TextOfReading(source.kind, *value) : std::string();
}

std::optional<CpuTimes> LiveSensors::SampleCpuTimes() {
    const auto text = procStat_.Read(kProcFileLimit);
    return text ? ParseCpuTimes(*text) : std::nullopt;
}

std::string LiveSensors::ReadCpuUse() {
    const auto now = SampleCpuTimes();
    if (!now) {
        return {};
    }
    const auto share = lastCpuTimes_ ? CpuUsePercent(*lastCpuTimes_, *now) : std::nullopt;
    if (share) {
        lastCpuUse_ = PercentText(*share);
    }
    if (!lastCpuTimes_ || now->total != lastCpuTimes_->total) {
        lastCpuTimes_ = now;
    }
    return lastCpuUse_;
}

std::string LiveSensors::ReadMemoryUse() {
    const auto text = procMeminfo_.Read(kProcFileLimit);
    const auto percent = text ? MemoryUsePercent(*text) : std::nullopt;
    return percent ? PercentText(*percent) : std::string();
}

LiveSensorRegistry::LiveSensorRegistry(fs::path root, std::optional<std::vector<std::string>> shown,
                                       std::function<std::tm()> localTime)
    : sensors_(std::move(root), std::move(localTime)) {
    const std::vector<LiveSensorInfo>& listed = sensors_.List();
    auto add = [this](std::size_t sensor) {
        const std::string& id = sensors_.List()[sensor].id;
        for (const auto& [prefix, isLabel] :
             {std::pair{kLabelPrefix, true}, std::pair{kValuePrefix, false}}) {
            std::string name = std::string(prefix) + id;
            entries_.emplace(UpperCase(name), Entry{sensor, isLabel});
            names_.push_back(std::move(name));
        }
    };
    if (!shown) {
        for (std::size_t sensor = 0; sensor < listed.size(); ++sensor) {
            add(sensor);
        }
        return;
    }
    for (const std::string& id : *shown) {
        const auto found = std::ranges::find_if(listed, [&id](const LiveSensorInfo& info) {
            return UpperCase(info.id) == UpperCase(id);
        });
        if (found != listed.end() &&
            !entries_.contains(UpperCase(std::string(kValuePrefix) + id))) {
            add(static_cast<std::size_t>(found - listed.begin()));
        }
    }
}

bool LiveSensorRegistry::OpenKey(const std::string& path, RegistryAccess) {
    open_ = UpperCase(path) == UpperCase(kSensorKeyPath);
    sized_.reset();
    return open_;
}

std::vector<std::string> LiveSensorRegistry::ValueNames() {
    return open_ ? names_ : std::vector<std::string>();
}

std::optional<std::string> LiveSensorRegistry::TextOf(const std::string& name) {
    const auto entry = entries_.find(UpperCase(name));
    if (!open_ || entry == entries_.end()) {
        return std::nullopt;
    }
    const Entry& found = entry->second;
    return found.isLabel ? sensors_.List()[found.sensor].label : sensors_.Read(found.sensor);
}

ValueQuery LiveSensorRegistry::QueryValueSize(const std::string& name) {
    sized_.reset();
    if (!open_) {
        return {};
    }
    auto text = TextOf(name);
    if (!text) {
        return {RegistryStatus::NotFound, RegistryType::None, 0};
    }
    const std::size_t size = text->size() + 1;
    sized_.emplace(UpperCase(name), std::move(*text));
    return {RegistryStatus::Ok, RegistryType::String, size};
}

ValueQuery LiveSensorRegistry::ReadValue(const std::string& name, std::span<std::uint8_t> buffer) {
    if (!open_) {
        return {};
    }
    std::optional<std::string> text;
    if (sized_ && sized_->first == UpperCase(name)) {
        text = sized_->second;
    } else {
        text = TextOf(name);
    }
    if (!text) {
        return {RegistryStatus::NotFound, RegistryType::None, 0};
    }
    const std::size_t size = text->size() + 1;
    if (buffer.size() < size) {
        sized_.emplace(UpperCase(name), *text);
        return {RegistryStatus::MoreData, RegistryType::String, size};
    }
    sized_.reset();
    std::memcpy(buffer.data(), text->c_str(), size);
    return {RegistryStatus::Ok, RegistryType::String, size};
}

void LiveSensorRegistry::CloseKey() {
    open_ = false;
    sized_.reset();
}

} // namespace corvatine

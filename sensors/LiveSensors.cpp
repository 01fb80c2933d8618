#include "sensors/LiveSensors.h"

#include "platform/KnownFolders.h"
#include "sensors/KernelFiles.h"
#include "sensors/Libsensors.h"
#include "sensors/SensorFeed.h"
#include "sensors/SensorText.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <sys/resource.h>

namespace corvatine {

namespace fs = std::filesystem;

namespace {

/// The figures read are on the first lines of these files.
constexpr std::size_t kProcFileLimit = 4096;

constexpr std::string_view kLabelPrefix = "Label.";
constexpr std::string_view kValuePrefix = "Value.";

/// The longest a fan's read may take while the roles are given at the listing.
constexpr auto kRoleFanDeadline = std::chrono::milliseconds(500);

/// Which of the monitor's fans `fans` turn now, read at once, each within `deadline`; a
/// fan not read in time, faulty or at 0 RPM does not.
std::vector<bool> FansTurning(const std::shared_ptr<HardwareMonitor>& monitor,
                              const std::vector<std::size_t>& fans,
                              ReadingRounds::Clock::duration deadline) {
    std::vector<bool> turning(fans.size(), false);
    if (fans.empty()) {
        return turning;
    }
    ReadingRounds rounds(fans.size(),
                         // A read stuck in the hardware keeps its thread, and with it the monitor.
                         [monitor, fans](std::size_t k) {
                             const MonitorSample sample = monitor->Sample(fans[k]);
                             return sample.read && !sample.fault && sample.value.value_or(0) > 0
                                        ? std::string("turning")
                                        : std::string();
                         },
                         {.period = std::chrono::hours(1), .deadline = deadline});
    rounds.WaitForRound(deadline * static_cast<int>(std::min<std::size_t>(fans.size(), 4)));
    for (std::size_t k = 0; k < fans.size(); ++k) {
        turning[k] = rounds.Latest(k) == "turning";
    }
    return turning;
}

std::string UpperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

} // namespace

LiveSensors::LiveSensors(std::shared_ptr<HardwareMonitor> monitor, fs::path procRoot,
                         std::function<std::tm()> localTime)
    : monitor_(std::move(monitor)), localTime_(std::move(localTime)),
      procStat_(procRoot / "proc/stat"), procMeminfo_(procRoot / "proc/meminfo") {
    const auto system = [this](std::string_view id, std::string label, std::string file,
                               std::string unit, std::string_view key, Origin origin) {
        listed_.push_back({std::string(id), label, label, "system", std::move(file),
                           std::move(unit), std::string(key), std::string(id)});
        sources_.push_back({origin});
    };
    system(kTimeId, "Time", "clock", "", kTimeKey, Origin::Time);
    lastCpuTimes_ = SampleCpuTimes();
    if (lastCpuTimes_) {
        system(kCpuUseId, "CPU Use", procStat_.string(), "%", kCpuUseKey, Origin::CpuUse);
    }
    if (ReadMemoryUse().value) {
        system(kMemoryUseId, "Memory Use", procMeminfo_.string(), "%", kMemoryUseKey,
               Origin::MemoryUse);
    }
    if (!monitor_) {
        IndexNames();
        return;
    }
    const std::vector<MonitorFeature>& features = monitor_->Features();
    const std::vector<std::string> formerIds =
        NameFeatures(features, [this](const std::vector<std::size_t>& fans) {
            return FansTurning(monitor_, fans, kRoleFanDeadline);
        });
    std::vector<std::string> roleIds(features.size());
    for (std::size_t i = 0; i < features.size(); ++i) {
        if (IsConventionalRoleId(formerIds[i])) {
            roleIds[i] = formerIds[i];
        }
    }
    const std::vector<std::string> keys = FeatureKeys(features);
    const std::vector<std::string> names =
        ScreenNames(features, keys, roleIds, {kTimeId, kCpuUseId, kMemoryUseId});
    const std::vector<std::string> labels = DisplayLabels(features);
    for (std::size_t i = 0; i < features.size(); ++i) {
        const MonitorFeature& feature = features[i];
        listed_.push_back({names[i], labels[i], feature.label, feature.chip, feature.file,
                           std::string(ReadingUnit(feature.kind)), keys[i], formerIds[i]});
        sources_.push_back({Origin::Monitor, i});
    }
    IndexNames();
}

void LiveSensors::IndexNames() {
    // A name taken earlier wins: keys before screen names before former identifiers.
    for (const auto member :
         {&LiveSensorInfo::key, &LiveSensorInfo::id, &LiveSensorInfo::formerId}) {
        for (std::size_t i = 0; i < listed_.size(); ++i) {
            byName_.emplace(UpperCase(listed_[i].*member), i);
        }
    }
}

LiveReading LiveSensors::Read(std::size_t which) {
    const Source& source = sources_.at(which);
    switch (source.origin) {
    case Origin::Time:
        return {TimeOfDayText(localTime_()), std::nullopt};
    case Origin::CpuUse:
        return ReadCpuUse();
    case Origin::MemoryUse:
        return ReadMemoryUse();
    case Origin::Monitor: {
        const ReadingKind kind = monitor_->Features()[source.feature].kind;
        const MonitorSample sample = monitor_->Sample(source.feature);
        LiveReading reading{SampleText(kind, sample), std::nullopt};
        if (sample.fault) {
            reading.flag = ReadingFlag::Fault;
        } else if (!sample.read) {
            reading.flag = ReadingFlag::NotRead;
        } else {
            reading.value = sample.value;
            if (sample.alarm || (kind == ReadingKind::Intrusion && sample.value.value_or(0) != 0)) {
                reading.flag = ReadingFlag::Alarm;
            } else if (!sample.value) {
                reading.flag = ReadingFlag::NoValue;
            }
        }
        return reading;
    }
    }
    return {};
}

std::optional<std::size_t> LiveSensors::Find(std::string_view name) const {
    const auto found = byName_.find(UpperCase(std::string(name)));
    if (found == byName_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<std::size_t> LiveSensors::DefaultChoice(ReadingRounds::Clock::duration deadline) {
    std::vector<std::size_t> chosen;
    const auto add = [&](std::string_view id) {
        if (const auto found = Find(id)) {
            chosen.push_back(*found);
        }
    };
    add(kTimeId);
    add(kCpuTemperatureId);
    add(kGpuTemperatureId);
    if (monitor_) {
        // A header with no fan on it reads 0 for good: the line goes to one that turns, the
        // CPU's fan first.
        std::vector<std::size_t> fans;
        const std::optional<std::size_t> cpuFan = Find(kCpuFanId);
        if (cpuFan) {
            fans.push_back(*cpuFan);
        }
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            if (sources_[i].origin == Origin::Monitor && i != cpuFan &&
                monitor_->Features()[sources_[i].feature].kind == ReadingKind::Fan) {
                fans.push_back(i);
            }
        }
        std::vector<std::size_t> features;
        for (const std::size_t i : fans) {
            features.push_back(sources_[i].feature);
        }
        const std::vector<bool> turning = FansTurning(monitor_, features, deadline);
        const auto first = std::ranges::find(turning, true);
        if (first != turning.end()) {
            chosen.push_back(fans[static_cast<std::size_t>(first - turning.begin())]);
        } else if (cpuFan) {
            chosen.push_back(*cpuFan);
        }
    }
    add(kCpuUseId);
    add(kMemoryUseId);
    return chosen;
}

std::optional<CpuTimes> LiveSensors::SampleCpuTimes() {
    const auto text = ReadKernelFile(procStat_, kProcFileLimit);
    return text ? ParseCpuTimes(*text) : std::nullopt;
}

LiveReading LiveSensors::ReadCpuUse() {
    const auto now = SampleCpuTimes();
    if (!now) {
        return {std::string(kNotReadMark), std::nullopt, ReadingFlag::NotRead};
    }
    const auto share = lastCpuTimes_ ? CpuUsePercent(*lastCpuTimes_, *now) : std::nullopt;
    if (share) {
        lastCpuUse_ = {PercentText(*share), *share};
    }
    if (!lastCpuTimes_ || now->total != lastCpuTimes_->total) {
        lastCpuTimes_ = now;
    }
    return lastCpuUse_;
}

LiveReading LiveSensors::ReadMemoryUse() {
    const auto text = ReadKernelFile(procMeminfo_, kProcFileLimit);
    const auto percent = text ? MemoryUsePercent(*text) : std::nullopt;
    if (!percent) {
        return {std::string(kNotReadMark), std::nullopt, ReadingFlag::NotRead};
    }
    return {PercentText(*percent), *percent};
}

std::vector<std::string> MissingIds(const LiveSensors& sensors,
                                    const std::vector<std::string>& chosen) {
    std::vector<std::string> missing;
    for (const std::string& id : chosen) {
        if (!sensors.Find(id)) {
            missing.push_back(id);
        }
    }
    return missing;
}

void RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

LiveSensorRegistry::LiveSensorRegistry(std::shared_ptr<LiveSensors> sensors,
                                       std::optional<std::vector<std::string>> shown,
                                       std::ostream& warnings, ReadingRounds::Timing timing,
                                       std::function<std::tm()> localTime)
    : LiveSensorRegistry(std::move(sensors), std::move(shown),
                         Warnings([&warnings](const std::string& line) { warnings << line; }),
                         timing, std::move(localTime)) {}

LiveSensorRegistry::LiveSensorRegistry(std::shared_ptr<LiveSensors> sensors,
                                       std::optional<std::vector<std::string>> shown,
                                       const Warnings& warnings, ReadingRounds::Timing timing,
                                       std::function<std::tm()> localTime)
    : sensors_(std::move(sensors)), localTime_(std::move(localTime)) {
    if (shown) {
        for (const std::string& id : MissingIds(*sensors_, *shown)) {
            warnings("corvatine: this machine has no reading " + id +
                     " (corvatine-sensors lists those it has)\n");
        }
        for (const std::string& id : *shown) {
            const auto found = sensors_->Find(id);
            if (found && std::ranges::find(shown_, *found) == shown_.end()) {
                shown_.push_back(*found);
            }
        }
    } else {
        shown_ = sensors_->DefaultChoice(timing.deadline);
    }
    for (std::size_t k = 0; k < shown_.size(); ++k) {
        const std::string& id = sensors_->List()[shown_[k]].id;
        for (const auto& [prefix, isLabel] :
             {std::pair{kLabelPrefix, true}, std::pair{kValuePrefix, false}}) {
            std::string name = std::string(prefix) + id;
            entries_.emplace(UpperCase(name), Entry{k, isLabel});
            names_.push_back(std::move(name));
        }
    }
    rounds_ = std::make_unique<ReadingRounds>(
        shown_.size(),
        [sensors = sensors_, shown = shown_](std::size_t k) {
            const LiveSensorInfo& info = sensors->List()[shown[k]];
            // The clock is read when it is shown, not by the rounds.
            return info.id == kTimeId ? std::string() : sensors->Read(shown[k]).text;
        },
        timing);
    rounds_->WaitForRound(timing.deadline);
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
    const LiveSensorInfo& info = sensors_->List()[shown_[found.shown]];
    if (found.isLabel) {
        return info.label;
    }
    if (info.id == kTimeId) {
        return TimeOfDayText(localTime_());
    }
    return rounds_->Latest(found.shown);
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

std::shared_ptr<HardwareMonitor>
OpenSystemHardwareMonitors(const LiveSensorRegistry::Warnings& warnings,
                           std::vector<std::string>& configErrors) {
    RaiseOpenFileLimit();
    std::vector<std::string> errors;
    std::shared_ptr<HardwareMonitor> monitor;
    try {
        const fs::path userConfig = UserSensorsConfig(
            platform::UserConfigDirectory([](const char* name) { return std::getenv(name); }));
        monitor =
            OpenLibsensors(SensorsConfigFiles("/etc", userConfig), [&](const std::string& problem) {
                warnings("corvatine: " + problem + '\n');
                errors.push_back(problem);
            });
    } catch (const SensorsConfigTooLarge& error) {
        warnings(std::string("corvatine: no hardware monitors: ") + error.what() + '\n');
        errors.push_back(std::string(error.what()) + "; no hardware monitor is read");
    } catch (const LibsensorsError& error) {
        warnings(std::string("corvatine: no hardware monitors: ") + error.what() + '\n');
    }
    if (!errors.empty()) {
        configErrors.push_back(SensorsConfigErrorsMessage(errors));
    }
    return monitor;
}

std::string SensorsConfigErrorsMessage(const std::vector<std::string>& errors) {
    if (errors.size() == 1) {
        return "The sensors configuration has an error: " + errors.front();
    }
    std::string message = "The sensors configuration has errors:";
    for (const std::string& error : errors) {
        message += '\n' + error;
    }
    return message;
}

std::unique_ptr<LiveSensorRegistry> OpenLiveSensorRegistry(
    std::optional<std::vector<std::string>> shown, const LiveSensorRegistry::Warnings& warnings,
    std::shared_ptr<HardwareMonitor> monitor, std::vector<std::string> startNotices) {
    auto registry = std::make_unique<LiveSensorRegistry>(
        std::make_shared<LiveSensors>(std::move(monitor)), std::move(shown), warnings);
    registry->SetStartNotices(std::move(startNotices));
    return registry;
}

} // namespace corvatine

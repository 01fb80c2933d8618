#pragma once

#include "sensors/Hwmon.h"
#include "sensors/KernelFiles.h"
#include "sensors/Registry.h"
#include "sensors/SensorNaming.h"
#include "sensors/SystemFigures.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvatine {

/// The local time of day now.
std::tm LocalTimeNow();

struct LiveSensorInfo {
    std::string id;
    std::string label;
    /// Where the reading comes from: the chip and its file ("coretemp
    /// /sys/class/hwmon/hwmon2/temp1_input"), or the system file.
    std::string source;
    SensorRank rank = SensorRank::Other;
};

/// The readings of this machine: the kernel's hardware monitors below <root>/sys/class/hwmon,
/// CPU and memory use from <root>/proc, and the time of day. What there is gets listed once,
/// on construction; each read looks at that reading's own file (and fault flag) only.
class LiveSensors {
public:
    explicit LiveSensors(std::filesystem::path root = "/",
                         std::function<std::tm()> localTime = LocalTimeNow);

    /// Every reading this machine offers, the time first, in the order a small screen
    /// shows them when the user chose none: the time, CPU and GPU temperatures, the fans that
    /// turned at the listing, CPU use, memory use, then the rest by kind.
    const std::vector<LiveSensorInfo>& List() const { return listed_; }

    /// The current text of List()[which]; empty when it cannot be read now. CPU use is the
    /// share since the previous read of it, the first time since the listing; when no clock
    /// tick has passed since, it repeats the share read last.
    std::string Read(std::size_t which);

private:
    enum class Origin { Time, CpuUse, MemoryUse, Hwmon };
    struct Source {
        Origin origin = Origin::Time;
        SensorKind kind = SensorKind::Temperature;
        std::optional<KernelAttribute> reading{};
        std::optional<KernelAttribute> fault{};
    };

    static std::string ReadHwmon(Source& source);
    std::optional<CpuTimes> SampleCpuTimes();
    std::string ReadCpuUse();
    std::string ReadMemoryUse();

    std::function<std::tm()> localTime_;
    KernelAttribute procStat_;
    KernelAttribute procMeminfo_;
    std::vector<LiveSensorInfo> listed_;
    std::vector<Source> sources_;
    std::optional<CpuTimes> lastCpuTimes_;
    std::string lastCpuUse_;
};

/// The sensor key made of live readings: for every reading a "Label.<ID>" value with its
/// label and a "Value.<ID>" value with its current text, as the program that publishes
/// readings on Windows writes them. Only the sensor key opens.
class LiveSensorRegistry final : public RegistryBackend {
public:
    /// `shown`: the identifiers to list, in their order, leaving out those the machine lacks;
    /// nothing: every reading, in the default order.
    LiveSensorRegistry(std::filesystem::path root, std::optional<std::vector<std::string>> shown,
                       std::function<std::tm()> localTime = LocalTimeNow);

    bool OpenKey(const std::string& path, RegistryAccess access) override;
    std::vector<std::string> ValueNames() override;
    ValueQuery QueryValueSize(const std::string& name) override;
    ValueQuery ReadValue(const std::string& name, std::span<std::uint8_t> buffer) override;
    void CloseKey() override;

private:
    struct Entry {
        std::size_t sensor = 0;
        bool isLabel = false;
    };

    std::optional<std::string> TextOf(const std::string& name);

    LiveSensors sensors_;
    std::vector<std::string> names_;
    /// By name in upper case: names match without regard to case, as in the registry.
    std::map<std::string, Entry> entries_;
    bool open_ = false;
    /// The value whose size was asked for last and its text then, so that the read that
    /// follows gets the same text and a counter is sampled once a tick.
    std::optional<std::pair<std::string, std::string>> sized_;
};

} // namespace corvatine

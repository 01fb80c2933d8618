#pragma once

#include "platform/LocalTime.h"
#include "sensors/HardwareMonitor.h"
#include "sensors/KernelFiles.h"
#include "sensors/Libsensors.h"
#include "sensors/ReadingRounds.h"
#include "sensors/Registry.h"
#include "sensors/SensorNaming.h"
#include "sensors/SystemFigures.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace corvatine {

struct LiveSensorInfo {
    /// The screen name: what the screen shows before the text, and the sensor key's value
    /// names carry ("Value.CORE0").
    std::string id;
    /// The label, with the chip's name when another chip has a reading of that label.
    std::string label;
    /// The configuration's or the driver's label as lm-sensors prints it; "Time",
    /// "CPU Use", "Memory Use" for the system's own figures.
    std::string sensorsLabel;
    /// The chip's name as lm-sensors prints it; "system" for the system's own figures.
    std::string chip;
    /// The file the reading comes from ("/sys/class/hwmon/hwmon2/temp1_input",
    /// "/proc/stat"); "clock" for the time.
    std::string file;
    /// The unit of the value: "°C", "RPM", "%"...; empty for the time and for flags.
    std::string unit;
    /// What names the reading whatever its label or hwmonN: "nct6798/fan2", "system/time".
    std::string key;
    /// The identifier earlier settings name it by: the kind's letter and a hash of its chip
    /// and label ("T422ND"), or its conventional one.
    std::string formerId;
    /// The hardware's own limits, where it has them (a temperature's max and crit).
    std::optional<double> warning;
    std::optional<double> critical;
};

/// What a reading's flags or its read say beside, or in place of, its number.
enum class ReadingFlag {
    None,
    /// An alarm flag is set (an intrusion's included); the number, when there is one, stays.
    Alarm,
    /// The fault flag is set: the number means nothing.
    Fault,
    /// It could not be read, or not in time.
    NotRead,
    /// A feature of flags alone, none of them set.
    NoValue,
};

/// One reading taken now: its text and, for a reading with a number that means one, that
/// number in its unit.
struct LiveReading {
    std::string text;
    std::optional<double> value;
    ReadingFlag flag = ReadingFlag::None;
};

/// The readings of this machine: its hardware monitors, CPU and memory use from
/// <procRoot>/proc, and the time of day. Listed once, on construction: the time, CPU use,
/// memory use, then the monitors' features in their order. Fans whose labels leave FCPU
/// undecided are read then, each within half a second.
class LiveSensors {
public:
    /// Which of the fans named by their keys turn now, each read within the deadline given.
    using FanCheck = std::function<std::vector<bool>(const std::vector<std::string>& keys,
                                                     ReadingRounds::Clock::duration deadline)>;

    /// `monitor` may be null: a machine without hardware monitors. `fanCheck` reads the
    /// fans whose turning decides a role or the default choice; nothing: they are read here,
    /// on threads of their own.
    LiveSensors(std::shared_ptr<HardwareMonitor> monitor, std::filesystem::path procRoot = "/",
                std::function<std::tm()> localTime = platform::LocalTimeNow,
                FanCheck fanCheck = {});

    const std::vector<LiveSensorInfo>& List() const { return listed_; }

    /// Reads List()[which] now, taking as long as the hardware takes. CPU use is the share
    /// since its previous read, the first time since the listing; when no clock tick has
    /// passed since, it repeats the share read last. Reading one reading from two threads
    /// at once is not allowed; different readings may be read at once.
    LiveReading Read(std::size_t which);

    /// Where the reading named `name` is, or nothing: by its key, else its screen name, else
    /// its former identifier, in any case.
    std::optional<std::size_t> Find(std::string_view name) const;

    /// What a small screen shows when the user chose nothing, at most six lines: the time,
    /// TCPU, TGPU, a fan (FCPU when it turns now, else the first fan that does, else FCPU),
    /// CPU use and memory use, those the machine has. Reads the fans, each within `deadline`.
    std::vector<std::size_t> DefaultChoice(ReadingRounds::Clock::duration deadline);

private:
    enum class Origin { Time, CpuUse, MemoryUse, Monitor };
    struct Source {
        Origin origin = Origin::Time;
        std::size_t feature = 0;
    };

    void IndexNames();
    /// Which of the monitor's features `features` turn now.
    std::vector<bool> FansTurningNow(const std::vector<std::size_t>& features,
                                     ReadingRounds::Clock::duration deadline);
    std::optional<CpuTimes> SampleCpuTimes();
    LiveReading ReadCpuUse();
    LiveReading ReadMemoryUse();

    std::shared_ptr<HardwareMonitor> monitor_;
    std::function<std::tm()> localTime_;
    FanCheck fanCheck_;
    /// The key of each of the monitor's features.
    std::vector<std::string> featureKeys_;
    std::filesystem::path procStat_;
    std::filesystem::path procMeminfo_;
    std::vector<LiveSensorInfo> listed_;
    std::vector<Source> sources_;
    /// Where each key, screen name and former identifier is, by its upper case.
    std::map<std::string, std::size_t> byName_;
    std::optional<CpuTimes> lastCpuTimes_;
    /// No share yet: no text, nothing read.
    LiveReading lastCpuUse_{"", std::nullopt, ReadingFlag::NotRead};
};

/// The identifiers of `chosen` that `sensors` does not list, in their order.
std::vector<std::string> MissingIds(const LiveSensors& sensors,
                                    const std::vector<std::string>& chosen);

/// Raises the soft limit of open files to the hard one, so that a machine with a great many
/// readings, and whatever else the process opens, does not run out.
void RaiseOpenFileLimit();

class ReadingProcess;

/// Where the sensor key's readings come from: read on threads of this process, or taken in
/// a process of their own.
class LiveReadingFeed {
public:
    virtual ~LiveReadingFeed() = default;
    /// The readings (places in the sensors' list) each round takes from now on.
    virtual void Read(const std::vector<std::size_t>& which) = 0;
    /// The latest reading of a place asked for; an empty text before its first read.
    virtual LiveReading Latest(std::size_t which) = 0;
    /// Its text alone, as a tick wants it, for less.
    virtual std::string LatestText(std::size_t which) = 0;
    /// Waits until every reading asked for has a text, or `timeout` passed.
    virtual bool WaitForRound(ReadingRounds::Clock::duration timeout) = 0;
};

/// The sensor key made of live readings: for every reading a "Label.<ID>" value with its
/// label and a "Value.<ID>" value with its latest text, as the program that publishes
/// readings on Windows writes them. Only the sensor key opens. The readings are taken on a
/// thread of their own, once a period, or in `apart`, a process of their own, when given;
/// reading a value never waits for the hardware. Its catalog offers every reading listed; the
/// catalog's calls and the key's reads are made on one thread.
class LiveSensorRegistry final : public RegistryBackend, public ReadingsCatalog {
public:
    /// Where a warning's line goes, its line end included.
    using Warnings = std::function<void(const std::string&)>;

    /// `shown`: the identifiers to list, in their order; those the machine lacks are named
    /// once on `warnings` and left out. Nothing: the default choice.
    LiveSensorRegistry(std::shared_ptr<LiveSensors> sensors,
                       std::optional<std::vector<std::string>> shown, const Warnings& warnings,
                       ReadingRounds::Timing timing = {},
                       std::function<std::tm()> localTime = platform::LocalTimeNow,
                       std::shared_ptr<ReadingProcess> apart = nullptr);
    LiveSensorRegistry(std::shared_ptr<LiveSensors> sensors,
                       std::optional<std::vector<std::string>> shown, std::ostream& warnings,
                       ReadingRounds::Timing timing = {},
                       std::function<std::tm()> localTime = platform::LocalTimeNow,
                       std::shared_ptr<ReadingProcess> apart = nullptr);
    ~LiveSensorRegistry() override;

    /// Given once to whoever opens this source: the start's notices.
    void SetStartNotices(std::vector<std::string> notices) { startNotices_ = std::move(notices); }
    std::vector<std::string> StartNotices() const override { return startNotices_; }

    bool OpenKey(const std::string& path, RegistryAccess access) override;
    std::vector<std::string> ValueNames() override;
    ValueQuery QueryValueSize(const std::string& name) override;
    ValueQuery ReadValue(const std::string& name, std::span<std::uint8_t> buffer) override;
    void CloseKey() override;
    /// Whether the latest read of a reading shown had its alarm flag set.
    bool Alarmed(const std::string& name) override;
    ReadingsCatalog* Catalog() override { return this; }

    const std::vector<OfferedReading>& Offered() const override { return offered_; }
    void Show(const std::optional<std::vector<std::size_t>>& which) override;
    void Watch(const std::vector<std::size_t>& which) override;
    std::string LiveText(std::size_t which) override;

private:
    struct Entry {
        std::size_t shown = 0;
        bool isLabel = false;
    };

    std::optional<std::string> TextOf(const std::string& name);
    /// The value names and the feed's readings for shown_ and watched_.
    void ListShown();
    std::string TextNow(std::size_t which);

    std::shared_ptr<LiveSensors> sensors_;
    std::function<std::tm()> localTime_;
    ReadingRounds::Timing timing_;
    /// Where the time of day is listed: read when it is shown.
    std::optional<std::size_t> timePlace_;
    std::vector<OfferedReading> offered_;
    /// Indexes into the sensors' list, in the order shown.
    std::vector<std::size_t> shown_;
    std::optional<std::vector<std::size_t>> defaultChoice_;
    std::vector<std::size_t> watched_;
    std::unique_ptr<LiveReadingFeed> feed_;
    std::vector<std::string> startNotices_;
    std::vector<std::string> names_;
    /// By name in upper case: names match without regard to case, as in the registry.
    std::map<std::string, Entry> entries_;
    bool open_ = false;
    /// The value whose size was asked for last and its text then, so that the read that
    /// follows gets the same text.
    std::optional<std::pair<std::string, std::string>> sized_;
};

/// The configuration files of this machine's libsensors: the system's and the user's own.
std::vector<std::filesystem::path> SystemSensorsConfigFiles();

/// This machine's hardware monitors through libsensors, with the system's sensors
/// configuration and the user's own; null when libsensors refuses, which `warnings` is told.
/// The errors found in the configuration (a file larger than 16 MiB among them) go to
/// `warnings` too, and one message naming them all to `configErrors`. libsensors sets the process's
/// numeric locale while it reads the configuration: to be called where no other thread uses the
/// locale. `limits`: whether the listing reads the hardware's limits.
std::shared_ptr<HardwareMonitor>
OpenSystemHardwareMonitors(const LiveSensorRegistry::Warnings& warnings,
                           std::vector<std::string>& configErrors,
                           HardwareLimits limits = HardwareLimits::Read);

/// The error box's text for the errors of the sensors configuration: one on its line, more
/// one a line below a heading.
std::string SensorsConfigErrorsMessage(const std::vector<std::string>& errors);

/// The live sensor key of this machine: its hardware monitors `monitor` (null: none) and
/// its /proc, listed here; `startNotices` for its StartNotices. The readings are taken by
/// `readingProgram` (corvatine-sensors) in its watching mode, in a process of its own; on
/// threads of this process when it is empty, or cannot be started, which `warnings` is told.
std::unique_ptr<LiveSensorRegistry> OpenLiveSensorRegistry(
    std::optional<std::vector<std::string>> shown, const LiveSensorRegistry::Warnings& warnings,
    std::shared_ptr<HardwareMonitor> monitor, std::vector<std::string> startNotices = {},
    const std::filesystem::path& readingProgram = {});

} // namespace corvatine

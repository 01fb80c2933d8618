/*
 * Lists a machine's readings (time, CPU and memory use, hardware monitor features) and serves them
 * as text values under a registry-style key. LiveSensors builds parallel lists of descriptions and
 * sources on construction, then reads one entry on request. A feed, on threads here or in a
 * separate process, takes the chosen readings in rounds, and LiveSensorRegistry answers from the
 * feed's latest results. Places in the sensors' list are the shared currency: shown, watched,
 * offered and fed readings all refer to them. A change of choice must pass through ListShown,
 * which rebuilds the value names and hands the feed its new set.
 */
#include "sensors/LiveSensors.h"

#include "platform/KnownFolders.h"
#include "sensors/KernelFiles.h"
#include "sensors/Libsensors.h"
#include "sensors/ReadingProcess.h"
#include "sensors/SensorFeed.h"
#include "sensors/SensorText.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <tuple>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

namespace corvatine {

namespace fs = std::filesystem;

namespace {

/// The figures read are on the first lines of these files.
constexpr std::size_t kProcFileLimit = 4096;

// These precede a reading's screen name to form the value names of the key, so "CORE0" gives
// "Label.CORE0" and "Value.CORE0".
constexpr std::string_view kLabelPrefix = "Label.";
constexpr std::string_view kValuePrefix = "Value.";

/// The longest a fan's read may take while the roles are given at the listing.
constexpr auto kRoleFanDeadline = std::chrono::milliseconds(500);

/// How long the reading process may take to start and list before its first round.
constexpr auto kProcessStart = std::chrono::seconds(1);

/// Which of the monitor's fans `fans` turn now, read at once, each within `deadline`; a
/// fan not read in time, faulty or at 0 RPM does not.
std::vector<bool> FansTurning(const std::shared_ptr<HardwareMonitor>& monitor,
                              const std::vector<std::size_t>& fans,
                              ReadingRounds::Clock::duration deadline) {
    std::vector<bool> turning(fans.size(), false);
    // With no fans there is nothing to wait for, so no rounds are started.
    if (fans.empty()) {
        return turning;
    }
    // The period of an hour makes this in effect a single round, since the object is gone once the
    // function returns.
    ReadingRounds rounds(fans.size(),
                         // A read stuck in the hardware keeps its thread, and with it the monitor.
                         [monitor, fans](std::size_t k) {
                             const MonitorSample sample = monitor->Sample(fans[k]);
                             // Rounds carry text, so the yes or no travels as a marker word. A
                             // missing number counts as 0, hence as not turning.
                             return sample.read && !sample.fault && sample.value.value_or(0) > 0
                                        ? std::string("turning")
                                        : std::string();
                         },
                         {.period = std::chrono::hours(1), .deadline = deadline});
    // The wait grows with the number of fans but stops growing at four: with a deadline of 500 ms,
    // one fan gets 500 ms, three get 1.5 s, and ten get 2 s.
    rounds.WaitForRound(deadline * static_cast<int>(std::min<std::size_t>(fans.size(), 4)));
    for (std::size_t k = 0; k < fans.size(); ++k) {
        // The exact comparison makes any other text, whatever the reason for it, count as not
        // turning.
        turning[k] = rounds.Latest(k) == "turning";
    }
    return turning;
}

// Changes the ASCII letters alone and ignores the locale, so the bytes of a multi-byte character
// pass through untouched. Names are stored and looked up through this same folding; using another
// on one side would make lookups miss.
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
                         std::function<std::tm()> localTime, FanCheck fanCheck)
    : monitor_(std::move(monitor)), localTime_(std::move(localTime)),
      fanCheck_(std::move(fanCheck)), procStat_(procRoot / "proc/stat"),
      procMeminfo_(procRoot / "proc/meminfo") {
    // Adds one of the system's own figures. It pushes to listed_ and sources_ together because an
    // index into one must be valid for the other. The label also serves as the lm-sensors label,
    // the identifier also as the former one, and there are no limits.
    const auto system = [this](std::string_view id, std::string label, std::string file,
                               std::string unit, std::string_view key, Origin origin) {
        listed_.push_back({std::string(id), label, label, "system", std::move(file),
                           std::move(unit), std::string(key), std::string(id), std::nullopt,
                           std::nullopt});
        sources_.push_back({origin});
    };
    system(kTimeId, "Time", "clock", "", kTimeKey, Origin::Time);
    // This sample does two jobs: it shows whether CPU use can be listed at all, and it becomes the
    // baseline from which the first ReadCpuUse measures its share.
    lastCpuTimes_ = SampleCpuTimes();
    if (lastCpuTimes_) {
        system(kCpuUseId, "CPU Use", procStat_.string(), "%", kCpuUseKey, Origin::CpuUse);
    }
    // A trial read whose number is thrown away: the line is listed when the file yields a
    // percentage now.
    if (ReadMemoryUse().value) {
        system(kMemoryUseId, "Memory Use", procMeminfo_.string(), "%", kMemoryUseKey,
               Origin::MemoryUse);
    }
    // The system figures still need their index, or Find would know no names on a machine without
    // monitors.
    if (!monitor_) {
        IndexNames();
        return;
    }
    const std::vector<MonitorFeature>& features = monitor_->Features();
    // Must be filled before NameFeatures runs: its callback reaches FansTurningNow, which looks
    // keys up here when a fan check was supplied.
    featureKeys_ = FeatureKeys(features);
    const std::vector<std::string> formerIds =
        NameFeatures(features, [this](const std::vector<std::size_t>& fans) {
            return FansTurningNow(fans, kRoleFanDeadline);
        });
    // Conventional role identifiers are carried over to the screen naming; features without one
    // keep an empty entry, so the indexes still match those of `features`.
    std::vector<std::string> roleIds(features.size());
    for (std::size_t i = 0; i < features.size(); ++i) {
        if (IsConventionalRoleId(formerIds[i])) {
            roleIds[i] = formerIds[i];
        }
    }
    const std::vector<std::string>& keys = featureKeys_;
    const std::vector<std::string> names =
        ScreenNames(features, keys, roleIds, {kTimeId, kCpuUseId, kMemoryUseId});
    const std::vector<std::string> labels = DisplayLabels(features);
    for (std::size_t i = 0; i < features.size(); ++i) {
        const MonitorFeature& feature = features[i];
        // The feature's index goes into its source, since its place in listed_ is shifted by the
        // system figures in front. With all three of those listed, feature 0 is at place 3.
        listed_.push_back({names[i], labels[i], feature.label, feature.chip, feature.file,
                           std::string(ReadingUnit(feature.kind)), keys[i], formerIds[i],
                           feature.warning, feature.critical});
        sources_.push_back({Origin::Monitor, i});
    }
    IndexNames();
}

// Must run once listed_ is complete, as it stores positions. Since emplace leaves an existing
// entry alone, the order of the passes sets the precedence; within one pass the reading listed
// first keeps a disputed name.
void LiveSensors::IndexNames() {
    // A name taken earlier wins: keys before screen names before former identifiers.
    for (const auto member :
         {&LiveSensorInfo::key, &LiveSensorInfo::id, &LiveSensorInfo::formerId}) {
        for (std::size_t i = 0; i < listed_.size(); ++i) {
            byName_.emplace(UpperCase(listed_[i].*member), i);
        }
    }
}

// A place outside the list throws std::out_of_range from at(). The CPU branch changes stored
// state, whereas the memory branch computes afresh from the file.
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
        // The order of these tests is the precedence of the flags. A fault outranks a failed read
        // and an alarm, and in the first two cases the number is withheld while the text from
        // SampleText stays.
        if (sample.fault) {
            reading.flag = ReadingFlag::Fault;
        } else if (!sample.read) {
            reading.flag = ReadingFlag::NotRead;
        } else {
            reading.value = sample.value;
            // An intrusion's number is itself the alarm: a value of 1 gives Alarm even with the
            // alarm flag clear, and the value 1 is still passed on. A reading with an alarm but no
            // number is also Alarm, which is why NoValue is tested after it.
            if (sample.alarm || (kind == ReadingKind::Intrusion && sample.value.value_or(0) != 0)) {
                reading.flag = ReadingFlag::Alarm;
            } else if (!sample.value) {
                reading.flag = ReadingFlag::NoValue;
            }
        }
        return reading;
    }
    }
    // Each enumerator returns above; this satisfies the function's return type for a value outside
    // them.
    return {};
}

std::optional<std::size_t> LiveSensors::Find(std::string_view name) const {
    const auto found = byName_.find(UpperCase(std::string(name)));
    if (found == byName_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// The order of the calls is the order of the lines on the screen. Names the machine lacks are
// skipped, so the result may be shorter, and the fan reads can make this call wait.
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
        // The CPU's fan is already first and must not be entered twice. When it is absent, the
        // empty optional compares unequal to each index, so no fan is passed over.
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            if (sources_[i].origin == Origin::Monitor && i != cpuFan &&
                monitor_->Features()[sources_[i].feature].kind == ReadingKind::Fan) {
                fans.push_back(i);
            }
        }
        // The fan check speaks in feature indexes while the choice is made of list places. The two
        // vectors are kept in step so that a position in the answer leads back to the place.
        std::vector<std::size_t> features;
        for (const std::size_t i : fans) {
            features.push_back(sources_[i].feature);
        }
        const std::vector<bool> turning = FansTurningNow(features, deadline);
        const auto first = std::ranges::find(turning, true);
        // If fans holds places 5, 3 and 4 and the answers are false, true, true, the first true is
        // at position 1 and place 3 is chosen. With none turning, the CPU's fan stands in; without
        // that too, there is no fan line.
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

// Turns feature indexes into keys when an outside check was supplied, and otherwise reads the
// monitor directly. Either way the answers are in the order of `features`.
std::vector<bool> LiveSensors::FansTurningNow(const std::vector<std::size_t>& features,
                                              ReadingRounds::Clock::duration deadline) {
    if (!fanCheck_) {
        return FansTurning(monitor_, features, deadline);
    }
    std::vector<std::string> keys;
    keys.reserve(features.size());
    for (const std::size_t feature : features) {
        keys.push_back(featureKeys_.at(feature));
    }
    std::vector<bool> turning = fanCheck_(keys, deadline);
    // Callers index the answer by position, so a shorter reply is filled up with "not turning" and
    // a longer one is cut.
    turning.resize(features.size(), false);
    return turning;
}

// Gives nothing both when the file cannot be read and when its text does not parse; callers treat
// the two alike.
std::optional<CpuTimes> LiveSensors::SampleCpuTimes() {
    const auto text = ReadKernelFile(procStat_, kProcFileLimit);
    return text ? ParseCpuTimes(*text) : std::nullopt;
}

// Works on the difference between two samples, so it keeps lastCpuTimes_ and lastCpuUse_ between
// calls without a lock. That is why two threads must not read this figure at once.
LiveReading LiveSensors::ReadCpuUse() {
    const auto now = SampleCpuTimes();
    if (!now) {
        return {std::string(kNotReadMark), std::nullopt, ReadingFlag::NotRead};
    }
    const auto share = lastCpuTimes_ ? CpuUsePercent(*lastCpuTimes_, *now) : std::nullopt;
    // When no share can be computed, the stored reading stays as it is and is returned again
    // below.
    if (share) {
        lastCpuUse_ = {PercentText(*share), *share};
    }
    // The baseline moves only when the total has changed. From a baseline of 1000, a sample of
    // 1000 leaves it in place and one of 1100 replaces it, so the next share covers just the time
    // after that sample.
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

// Looks names up through Find, so keys and former identifiers count as present too. A missing name
// given twice is reported twice.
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
    // Raising the soft limit as far as the hard one needs no privilege. If either call fails, the
    // process carries on with the limit it had.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

namespace {

/// The readings taken on threads of this process, the rounds started again for each choice.
class ReadingsHere final : public LiveReadingFeed {
public:
    // placeOf_ is sized through the member sensors_, which is declared earlier and so already set;
    // the parameter has been moved from by then.
    ReadingsHere(std::shared_ptr<LiveSensors> sensors, ReadingRounds::Timing timing)
        : sensors_(std::move(sensors)), timing_(timing),
          placeOf_(sensors_->List().size(), kNowhere) {}

    // Replaces the whole set of readings. placeOf_ is the inverse of asked_: after asking for
    // places 4 and 9, placeOf_[4] is 0 and placeOf_[9] is 1. Places should not repeat, as the
    // later position would overwrite the earlier one.
    void Read(const std::vector<std::size_t>& which) override {
        rounds_.reset();
        // Resets just the entries the previous choice had set; the others already hold kNowhere.
        for (const std::size_t place : asked_) {
            placeOf_[place] = kNowhere;
        }
        asked_ = which;
        for (std::size_t k = 0; k < asked_.size(); ++k) {
            placeOf_.at(asked_[k]) = k;
        }
        // Shared with the reading threads, which a read that never comes back may keep.
        auto taken = std::make_shared<Taken>();
        taken->readings.resize(asked_.size());
        taken_ = taken;
        rounds_ = std::make_unique<ReadingRounds>(
            asked_.size(),
            [sensors = sensors_, asked = asked_, taken](std::size_t k) {
                // The hardware is read before the lock is taken. Were the lock held during the
                // read, a read that hangs would block Latest as well. The text is copied first
                // because the reading is moved into the slot.
                LiveReading reading = sensors->Read(asked[k]);
                std::string text = reading.text;
                const std::lock_guard lock(taken->mutex);
                taken->readings[k] = std::move(reading);
                return text;
            },
            timing_);
    }

    LiveReading Latest(std::size_t which) override {
        const std::size_t k = which < placeOf_.size() ? placeOf_[which] : kNowhere;
        if (k == kNowhere) {
            return {"", std::nullopt, ReadingFlag::NotRead};
        }
        std::string text = rounds_->Latest(k);
        const std::lock_guard lock(taken_->mutex);
        // The round's text decides what is current, and the stored reading is fetched separately,
        // so the two can differ. Its number and flag are passed on only when the texts agree;
        // otherwise the round's text goes out marked as not read.
        if (taken_->readings[k].text == text) {
            return taken_->readings[k];
        }
        return {std::move(text), std::nullopt, ReadingFlag::NotRead};
    }

    std::string LatestText(std::size_t which) override {
        // A place outside the list or not asked for gives an empty text instead of an error.
        const std::size_t k = which < placeOf_.size() ? placeOf_[which] : kNowhere;
        return k == kNowhere ? std::string() : rounds_->Latest(k);
    }

    bool WaitForRound(ReadingRounds::Clock::duration timeout) override {
        // Before the first Read there are no rounds and nothing to wait for, which counts as done.
        return rounds_ == nullptr || rounds_->WaitForRound(timeout);
    }

private:
    static constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);
    // Made anew for each choice and owned jointly by the feed and its reading function. A late
    // read from an earlier choice therefore writes into its own old object and cannot overwrite a
    // slot of the present one.
    struct Taken {
        std::mutex mutex;
        std::vector<LiveReading> readings;
    };

    std::shared_ptr<LiveSensors> sensors_;
    ReadingRounds::Timing timing_;
    std::vector<std::size_t> asked_;
    std::vector<std::size_t> placeOf_;
    std::shared_ptr<Taken> taken_;
    std::unique_ptr<ReadingRounds> rounds_;
};

/// The readings taken in a process of their own, asked for by their keys.
class ReadingsApart final : public LiveReadingFeed {
public:
    ReadingsApart(std::shared_ptr<LiveSensors> sensors, std::shared_ptr<ReadingProcess> process)
        : sensors_(std::move(sensors)), process_(std::move(process)) {}

    // Places are translated to keys because the key names a reading without relying on both
    // processes having the same list order.
    void Read(const std::vector<std::size_t>& which) override {
        std::vector<std::string> keys;
        keys.reserve(which.size());
        for (const std::size_t place : which) {
            keys.push_back(sensors_->List().at(place).key);
        }
        process_->Read(std::move(keys));
    }

    LiveReading Latest(std::size_t which) override {
        return process_->Latest(sensors_->List().at(which).key);
    }

    std::string LatestText(std::size_t which) override { return std::move(Latest(which).text); }

    bool WaitForRound(ReadingRounds::Clock::duration timeout) override {
        return process_->WaitForRound(timeout);
    }

private:
    std::shared_ptr<LiveSensors> sensors_;
    std::shared_ptr<ReadingProcess> process_;
};

} // namespace

// The stream is borrowed for the length of the construction: the wrapped function is not stored by
// the constructor it is passed to.
LiveSensorRegistry::LiveSensorRegistry(std::shared_ptr<LiveSensors> sensors,
                                       std::optional<std::vector<std::string>> shown,
                                       std::ostream& warnings, ReadingRounds::Timing timing,
                                       std::function<std::tm()> localTime,
                                       std::shared_ptr<ReadingProcess> apart)
    : LiveSensorRegistry(std::move(sensors), std::move(shown),
                         Warnings([&warnings](const std::string& line) { warnings << line; }),
                         timing, std::move(localTime), std::move(apart)) {}

LiveSensorRegistry::LiveSensorRegistry(std::shared_ptr<LiveSensors> sensors,
                                       std::optional<std::vector<std::string>> shown,
                                       const Warnings& warnings, ReadingRounds::Timing timing,
                                       std::function<std::tm()> localTime,
                                       std::shared_ptr<ReadingProcess> apart)
    : sensors_(std::move(sensors)), localTime_(std::move(localTime)), timing_(timing),
      timePlace_(sensors_->Find(kTimeKey)) {
    // A second reference is kept because `apart` is moved into the feed below, while the wait and
    // the limits further down still need the process.
    const std::shared_ptr<ReadingProcess> process = apart;
    if (apart) {
        feed_ = std::make_unique<ReadingsApart>(sensors_, std::move(apart));
    } else {
        feed_ = std::make_unique<ReadingsHere>(sensors_, timing);
    }
    if (shown) {
        for (const std::string& id : MissingIds(*sensors_, *shown)) {
            warnings("corvatine: this machine has no reading " + id +
                     " (corvatine-sensors lists those it has)\n");
        }
        // Known names are resolved to places here. Duplicates are dropped by place, so a key and a
        // screen name for the same reading give one line, at the position of the first.
        for (const std::string& id : *shown) {
            const auto found = sensors_->Find(id);
            if (found && std::ranges::find(shown_, *found) == shown_.end()) {
                shown_.push_back(*found);
            }
        }
    } else {
        // With a separate process the fan check may set that process to reading fans. ListShown
        // has to come after it, so that the process is asked for the shown readings again.
        defaultChoice_ = sensors_->DefaultChoice(timing.deadline);
        shown_ = *defaultChoice_;
    }
    ListShown();
    // A process of its own starts and lists first.
    feed_->WaitForRound(process ? 3 * timing.deadline : timing.deadline);
    // A process of its own tells the limits it read at its listing before its first round.
    for (const LiveSensorInfo& info : sensors_->List()) {
        // The offers are built after the wait above, since limits asked of the process earlier
        // might not have arrived. The process is consulted only when the listing has neither
        // limit, so one known here is not replaced.
        OfferedReading offered{info.key,     std::string(kValuePrefix) + info.id,
                               info.id,      info.label,
                               info.chip,    info.warning,
                               info.critical};
        if (process && !info.warning && !info.critical) {
            std::tie(offered.warning, offered.critical) = process->Limits(info.key);
        }
        offered_.push_back(std::move(offered));
    }
}

LiveSensorRegistry::~LiveSensorRegistry() = default;

// Has to follow each change of shown_ or watched_. Entries hold positions in shown_, so stale ones
// would lead to the wrong reading, and a remembered text might belong to a value no longer listed.
void LiveSensorRegistry::ListShown() {
    names_.clear();
    entries_.clear();
    sized_.reset();
    for (std::size_t k = 0; k < shown_.size(); ++k) {
        const std::string& id = sensors_->List()[shown_[k]].id;
        for (const auto& [prefix, isLabel] :
             {std::pair{kLabelPrefix, true}, std::pair{kValuePrefix, false}}) {
            std::string name = std::string(prefix) + id;
            entries_.emplace(UpperCase(name), Entry{k, isLabel});
            names_.push_back(std::move(name));
        }
    }
    // The clock is read when it is shown, not by the rounds.
    std::vector<std::size_t> read;
    // Joins both lists without repeats, shown readings first. With the clock at place 0, shown 0,
    // 3, 5 and watched 5, 7 make the feed read 3, 5, 7.
    for (const auto* places : {&shown_, &watched_}) {
        for (const std::size_t place : *places) {
            if (place != timePlace_ && std::ranges::find(read, place) == read.end()) {
                read.push_back(place);
            }
        }
    }
    feed_->Read(read);
}

// An absent choice means the default one, while an empty list shows nothing. Places outside the
// list and repeats are dropped. The watched readings stay as they were.
void LiveSensorRegistry::Show(const std::optional<std::vector<std::size_t>>& which) {
    shown_.clear();
    if (which) {
        for (const std::size_t place : *which) {
            if (place < sensors_->List().size() &&
                std::ranges::find(shown_, place) == shown_.end()) {
                shown_.push_back(place);
            }
        }
    } else {
        // Worked out once and kept, so returning to the default later neither reads the fans again
        // nor picks a different one.
        if (!defaultChoice_) {
            defaultChoice_ = sensors_->DefaultChoice(timing_.deadline);
        }
        shown_ = *defaultChoice_;
    }
    ListShown();
}

// Replaces the earlier watched set. Repeats may stay in it, because ListShown removes them before
// asking the feed.
void LiveSensorRegistry::Watch(const std::vector<std::size_t>& which) {
    watched_.clear();
    for (const std::size_t place : which) {
        if (place < sensors_->List().size()) {
            watched_.push_back(place);
        }
    }
    ListShown();
}

std::string LiveSensorRegistry::TextNow(std::size_t which) {
    if (which == timePlace_) {
        return TimeOfDayText(localTime_());
    }
    return feed_->LatestText(which);
}

// Answers for shown and watched places alone, the ones the feed was asked to read; any other gives
// an empty text.
std::string LiveSensorRegistry::LiveText(std::size_t which) {
    if (std::ranges::find(shown_, which) == shown_.end() &&
        std::ranges::find(watched_, which) == watched_.end()) {
        return {};
    }
    return TextNow(which);
}

// The requested access plays no part in the answer. A path that does not match also closes a key
// that was open, and any remembered text is dropped.
bool LiveSensorRegistry::OpenKey(const std::string& path, RegistryAccess) {
    open_ = UpperCase(path) == UpperCase(kSensorKeyPath);
    sized_.reset();
    return open_;
}

std::vector<std::string> LiveSensorRegistry::ValueNames() {
    return open_ ? names_ : std::vector<std::string>();
}

// The shared lookup behind the size query and the read. Gives nothing when the key is closed or
// the name is not shown; a label comes from the list, a value from the feed or the clock.
std::optional<std::string> LiveSensorRegistry::TextOf(const std::string& name) {
    const auto entry = entries_.find(UpperCase(name));
    if (!open_ || entry == entries_.end()) {
        return std::nullopt;
    }
    const Entry& found = entry->second;
    const std::size_t place = shown_[found.shown];
    if (found.isLabel) {
        return sensors_->List()[place].label;
    }
    return TextNow(place);
}

bool LiveSensorRegistry::Alarmed(const std::string& name) {
    const auto entry = entries_.find(UpperCase(name));
    // Labels carry no state, and the clock is left out because the feed is never asked to read it.
    if (!open_ || entry == entries_.end() || entry->second.isLabel) {
        return false;
    }
    const std::size_t place = shown_[entry->second.shown];
    return place != timePlace_ && feed_->Latest(place).flag == ReadingFlag::Alarm;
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
    // The size counts the closing zero byte, so the label "Time" needs 5. It must be taken before
    // the text is moved into sized_ on the next line.
    const std::size_t size = text->size() + 1;
    sized_.emplace(UpperCase(name), std::move(*text));
    return {RegistryStatus::Ok, RegistryType::String, size};
}

ValueQuery LiveSensorRegistry::ReadValue(const std::string& name, std::span<std::uint8_t> buffer) {
    if (!open_) {
        return {};
    }
    std::optional<std::string> text;
    // Using the remembered text keeps the size promised by the query true, even if a round has
    // brought a longer text since.
    if (sized_ && sized_->first == UpperCase(name)) {
        text = sized_->second;
    } else {
        text = TextOf(name);
    }
    if (!text) {
        return {RegistryStatus::NotFound, RegistryType::None, 0};
    }
    const std::size_t size = text->size() + 1;
    // Nothing is written to a buffer that is too small. The text is remembered so that a retry
    // with the size returned here fits: "Time" into 4 bytes gives MoreData and 5, and a second
    // call with 5 succeeds.
    if (buffer.size() < size) {
        sized_.emplace(UpperCase(name), *text);
        return {RegistryStatus::MoreData, RegistryType::String, size};
    }
    // The remembered text serves one successful read; a later read without a size query takes the
    // latest text.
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
                           std::vector<std::string>& configErrors, HardwareLimits limits) {
    // Comes before the library is opened, so that the files it opens already fall under the higher
    // limit.
    RaiseOpenFileLimit();
    std::vector<std::string> errors;
    std::shared_ptr<HardwareMonitor> monitor;
    try {
        // A refusal by the library leaves `monitor` null, which callers take as a machine without
        // hardware monitors. The too-large case is caught first because it derives from
        // LibsensorsError; it is also counted as a configuration error, while other refusals are
        // only warned about.
        monitor = OpenLibsensors(
            SystemSensorsConfigFiles(),
            [&](const std::string& problem) {
                warnings("corvatine: " + problem + '\n');
                errors.push_back(problem);
            },
            limits);
    } catch (const SensorsConfigTooLarge& error) {
        warnings(std::string("corvatine: no hardware monitors: ") + error.what() + '\n');
        errors.push_back(std::string(error.what()) + "; no hardware monitor is read");
    } catch (const LibsensorsError& error) {
        warnings(std::string("corvatine: no hardware monitors: ") + error.what() + '\n');
    }
    // The check matters because the message builder, given an empty list, would return its plural
    // heading with nothing below it.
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

std::vector<fs::path> SystemSensorsConfigFiles() {
    return SensorsConfigFiles("/etc", UserSensorsConfig(platform::UserConfigDirectory(
                                          [](const char* name) { return std::getenv(name); })));
}

std::unique_ptr<LiveSensorRegistry>
OpenLiveSensorRegistry(std::optional<std::vector<std::string>> shown,
                       const LiveSensorRegistry::Warnings& warnings,
                       std::shared_ptr<HardwareMonitor> monitor,
                       std::vector<std::string> startNotices, const fs::path& readingProgram) {
    std::shared_ptr<ReadingProcess> process;
    const bool apart = !readingProgram.empty();
    // The separate process is used only if the program may be executed by this user. An empty path
    // selects reading here silently, a path that fails the check does so with a warning.
    if (apart && ::access(readingProgram.c_str(), X_OK) == 0) {
        process = std::make_shared<ReadingProcess>(readingProgram,
                                                   WatchArguments("/", SystemSensorsConfigFiles()));
    } else if (apart) {
        warnings("corvatine: " + readingProgram.string() +
                 " cannot be started: the hardware is read by this process, whose end waits "
                 "for a read that hangs\n");
    }
    // Left empty without a process, which makes LiveSensors read the fans itself.
    LiveSensors::FanCheck fanCheck;
    if (process) {
        fanCheck = [process](const std::vector<std::string>& keys,
                             ReadingRounds::Clock::duration deadline) {
            // This borrows the same process that later feeds the registry and replaces the set of
            // readings it was asked for, so the shown readings must be requested afterwards.
            process->Read(keys);
            // A second for starting is added to the deadlines, which count for at most four fans.
            // At 500 ms each, two fans allow 2 s, and four or more allow 3 s.
            process->WaitForRound(
                kProcessStart + deadline * static_cast<int>(std::min<std::size_t>(keys.size(), 4)));
            std::vector<bool> turning;
            for (const std::string& key : keys) {
                const LiveReading reading = process->Latest(key);
                // A fan with its alarm flag set still counts as turning if its number is above 0;
                // a missing number counts as 0.
                turning.push_back(reading.flag != ReadingFlag::Fault &&
                                  reading.flag != ReadingFlag::NotRead &&
                                  reading.value.value_or(0) > 0);
            }
            return turning;
        };
    }
    // The fan check holds its own reference to the process, so moving `process` into the registry
    // leaves both using the same one. Building LiveSensors here may already call that check to
    // settle the fan roles.
    auto registry = std::make_unique<LiveSensorRegistry>(
        std::make_shared<LiveSensors>(std::move(monitor), "/", platform::LocalTimeNow,
                                      std::move(fanCheck)),
        std::move(shown), warnings, ReadingRounds::Timing{}, platform::LocalTimeNow,
        std::move(process));
    registry->SetStartNotices(std::move(startNotices));
    return registry;
}

} // namespace corvatine

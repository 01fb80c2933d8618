#include "sensors/Libsensors.h"

#include "platform/RegularFile.h"
#include "sensors/KernelFiles.h"

#include <sensors/error.h>
#include <sensors/sensors.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>

namespace corvatine {

namespace fs = std::filesystem;

namespace {

/// An attribute is one number and its line end.
constexpr std::size_t kAttributeLimit = 64;

/// libsensors keeps its chips and configuration in one process-wide state.
std::atomic<bool> gLibraryOpen{false};

/// A line of a device's attribute: an id, a serial number.
constexpr std::size_t kDeviceAttributeLimit = 256;

std::string DeviceAttribute(const fs::path& file) {
    std::string text = ReadKernelFile(file, kDeviceAttributeLimit).value_or("");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

/// "0x1002": "1002".
std::string DeviceId(const fs::path& file) {
    std::string id = DeviceAttribute(file);
    return id.starts_with("0x") ? id.substr(2) : id;
}

/// What the chip's device says it is (MonitorFeature::device). A HID chip's device is an
/// interface of the USB device two levels up, which holds the ids and the serial number.
std::string DeviceIdentity(const fs::path& chipDir) {
    std::error_code error;
    fs::path device = fs::canonical(chipDir / "device", error);
    if (error) {
        return {};
    }
    for (int level = 0; level < 3 && device.has_relative_path(); ++level) {
        if (fs::exists(device / "idVendor", error)) {
            const std::string serial = DeviceAttribute(device / "serial");
            return serial.empty() ? DeviceAttribute(device / "idVendor") + ":" +
                                        DeviceAttribute(device / "idProduct")
                                  : serial;
        }
        device = device.parent_path();
    }
    device = fs::canonical(chipDir / "device", error);
    const std::string vendor = DeviceId(device / "vendor");
    if (vendor.empty() || !fs::exists(device / "class", error)) {
        return {};
    }
    std::string identity = vendor + ":" + DeviceId(device / "device");
    const std::string subsystemVendor = DeviceId(device / "subsystem_vendor");
    if (!subsystemVendor.empty()) {
        identity += ":" + subsystemVendor + ":" + DeviceId(device / "subsystem_device");
    }
    return identity;
}

struct KindOf {
    sensors_feature_type type;
    ReadingKind kind;
    /// The subfeatures that give the value, the first present one counting.
    std::array<sensors_subfeature_type, 2> value;
};

constexpr std::array kKinds{
    KindOf{SENSORS_FEATURE_TEMP,
           ReadingKind::Temperature,
           {SENSORS_SUBFEATURE_TEMP_INPUT, SENSORS_SUBFEATURE_UNKNOWN}},
    KindOf{SENSORS_FEATURE_FAN,
           ReadingKind::Fan,
           {SENSORS_SUBFEATURE_FAN_INPUT, SENSORS_SUBFEATURE_UNKNOWN}},
    KindOf{SENSORS_FEATURE_IN,
           ReadingKind::Voltage,
           {SENSORS_SUBFEATURE_IN_INPUT, SENSORS_SUBFEATURE_UNKNOWN}},
    // lm-sensors prints the instant power where a meter has both.
    KindOf{SENSORS_FEATURE_POWER,
           ReadingKind::Power,
           {SENSORS_SUBFEATURE_POWER_INPUT, SENSORS_SUBFEATURE_POWER_AVERAGE}},
    KindOf{SENSORS_FEATURE_ENERGY,
           ReadingKind::Energy,
           {SENSORS_SUBFEATURE_ENERGY_INPUT, SENSORS_SUBFEATURE_UNKNOWN}},
    KindOf{SENSORS_FEATURE_CURR,
           ReadingKind::Current,
           {SENSORS_SUBFEATURE_CURR_INPUT, SENSORS_SUBFEATURE_UNKNOWN}},
    KindOf{SENSORS_FEATURE_HUMIDITY,
           ReadingKind::Humidity,
           {SENSORS_SUBFEATURE_HUMIDITY_INPUT, SENSORS_SUBFEATURE_UNKNOWN}},
    KindOf{SENSORS_FEATURE_VID,
           ReadingKind::Vid,
           {SENSORS_SUBFEATURE_VID, SENSORS_SUBFEATURE_UNKNOWN}},
    KindOf{SENSORS_FEATURE_INTRUSION,
           ReadingKind::Intrusion,
           {SENSORS_SUBFEATURE_INTRUSION_ALARM, SENSORS_SUBFEATURE_UNKNOWN}},
    KindOf{SENSORS_FEATURE_BEEP_ENABLE,
           ReadingKind::Beep,
           {SENSORS_SUBFEATURE_BEEP_ENABLE, SENSORS_SUBFEATURE_UNKNOWN}},
};

bool EndsWith(std::string_view text, std::string_view end) { return text.ends_with(end); }

/// One configuration file in the text handed to libsensors.
struct ConfigPart {
    fs::path file;
    std::string bytes;
    /// The lines it takes there.
    std::size_t lines = 0;
};

std::vector<ConfigPart> ReadConfigParts(const std::vector<fs::path>& configFiles) {
    std::vector<ConfigPart> parts;
    for (const fs::path& file : configFiles) {
        platform::FileBytes read = platform::ReadFileWithin(file);
        if (read.outcome == platform::ReadOutcome::TooLarge) {
            throw SensorsConfigTooLarge(
                file.string() + " is larger than " +
                std::to_string(platform::kMaxReadFileBytes / (1024 * 1024)) + " MiB");
        }
        // Its last line ended, and a blank line after it: libsensors tells an error at a
        // line's end on the line after, which then is still this file's.
        if (!read.bytes.empty() && !read.bytes.ends_with('\n')) {
            read.bytes += '\n';
        }
        read.bytes += '\n';
        const auto lines = static_cast<std::size_t>(std::ranges::count(read.bytes, '\n'));
        parts.push_back({file, std::move(read.bytes), lines});
    }
    return parts;
}

/// The configuration files as one text, for libsensors to read from memory.
std::string ConfigText(const std::vector<ConfigPart>& parts) {
    std::string config;
    for (const ConfigPart& part : parts) {
        config += part.bytes;
    }
    return config;
}

/// What libsensors reports while it reads a configuration, by the line of the whole text.
struct ParseError {
    std::string message;
    int line = 0;
};
/// Filled while libsensors starts, which happens for one state at a time.
std::mutex gParseErrorsMutex;
std::vector<ParseError> gParseErrors;

void CollectParseError(const char* message, const char* /*file: none for a stream*/, int line) {
    gParseErrors.push_back({message != nullptr ? message : "error", line});
}

/// Starts libsensors with `config`; the error's text when it refuses, and in `errors` what
/// it found wrong in the configuration.
std::optional<std::string> StartLibrary(std::string config, std::vector<ParseError>& errors) {
    FILE* stream = fmemopen(config.data(), config.size(), "r");
    if (stream == nullptr) {
        return "cannot hand the sensors configuration to libsensors";
    }
    int status = 0;
    {
        const std::lock_guard lock(gParseErrorsMutex);
        gParseErrors.clear();
        auto* const reporter = sensors_parse_error_wfn;
        sensors_parse_error_wfn = CollectParseError;
        status = sensors_init(stream);
        sensors_parse_error_wfn = reporter;
        errors = std::move(gParseErrors);
        gParseErrors.clear();
    }
    std::fclose(stream);
    if (status != 0) {
        return std::string("libsensors: ") + sensors_strerror(status);
    }
    return std::nullopt;
}

/// Where line `line` of the whole text comes from: the part and its own line.
std::optional<std::pair<std::size_t, std::size_t>> LineOrigin(const std::vector<ConfigPart>& parts,
                                                              int line) {
    if (line < 1) {
        return std::nullopt;
    }
    auto rest = static_cast<std::size_t>(line);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (rest <= parts[i].lines) {
            return std::pair{i, rest};
        }
        rest -= parts[i].lines;
    }
    return std::nullopt;
}

/// Starts libsensors with the parts. An error that stops it leaves its part out, and the
/// others are tried again; an error it reads past leaves out the rest of its line, as
/// libsensors does. Each is told to `problems`, with its file and that file's own line.
/// The text it started with.
std::string StartWithout(std::vector<ConfigPart> parts, const ConfigProblems& problems) {
    const auto tell = [&](const ParseError& error, std::string_view outcome) {
        const auto origin = LineOrigin(parts, error.line);
        if (problems && origin) {
            problems(parts[origin->first].file.string() + ", line " +
                     std::to_string(origin->second) + ": " + error.message + "; " +
                     std::string(outcome));
        }
    };
    for (;;) {
        std::string config = ConfigText(parts);
        std::vector<ParseError> errors;
        const std::optional<std::string> refused = StartLibrary(config, errors);
        if (!refused) {
            for (const ParseError& error : errors) {
                tell(error, "that line is left out");
            }
            return config;
        }
        // The error that stopped it comes last; those before it were read past.
        const auto stopped = std::ranges::find_if(errors.rbegin(), errors.rend(), [&](auto& error) {
            return LineOrigin(parts, error.line).has_value();
        });
        if (stopped == errors.rend()) {
            throw LibsensorsError(errors.empty() ? *refused
                                                 : *refused + ": " + errors.back().message);
        }
        tell(*stopped, "the file is left out");
        parts.erase(parts.begin() +
                    static_cast<std::ptrdiff_t>(LineOrigin(parts, stopped->line)->first));
    }
}

class Libsensors final : public HardwareMonitor {
public:
    Libsensors(const std::vector<fs::path>& configFiles, const ConfigProblems& problems,
               HardwareLimits limits) {
        std::vector<ConfigPart> parts = ReadConfigParts(configFiles);
        if (gLibraryOpen.exchange(true)) {
            throw LibsensorsError("libsensors is already in use in this process");
        }
        try {
            config_ = StartWithout(std::move(parts), problems);
        } catch (...) {
            gLibraryOpen = false;
            throw;
        }
        List(features_, sources_, limits);
    }

    ~Libsensors() override {
        // The library's state is freed before the flag is cleared, so that no other instance can
        // start it in the middle of the cleanup.
        sensors_cleanup();
        gLibraryOpen = false;
    }

    Libsensors(const Libsensors&) = delete;
    Libsensors& operator=(const Libsensors&) = delete;

    const std::vector<MonitorFeature>& Features() const override { return features_; }

    MonitorSample Sample(std::size_t feature) const override {
        std::vector<std::string> files;
        {
            const std::shared_lock lock(libraryMutex_);
            files = sources_.at(feature).files;
        }
        // The files are read once with the library let go: a read that hangs in the hardware
        // hangs here, and a rediscovery for the other chips goes on meanwhile. Drivers keep
        // what they read for a while, so libsensors' own reads that follow are cheap.
        for (const std::string& file : files) {
            ReadKernelFile(file, kAttributeLimit);
        }
        bool gone = false;
        {
            const std::shared_lock lock(libraryMutex_);
            MonitorSample sample = SampleListed(sources_.at(feature), gone);
            if (!gone) {
                return sample;
            }
        }
        // Its file is gone: a driver reloaded, a device plugged out and in again. The chip
        // may be back under another hwmonN; found by its name, its features are read there.
        Rediscover();
        const std::shared_lock lock(libraryMutex_);
        return SampleListed(sources_.at(feature), gone);
    }

private:
    struct Source {
        const sensors_chip_name* chip = nullptr;
        int value = -1;
        /// The attributes read: the value's and the flags'.
        std::vector<std::string> files;
        std::vector<int> alarms;
        std::vector<int> faults;
    };

    /// Called with the library shared: `gone` tells that the value's file is missing.
    static MonitorSample SampleListed(const Source& source, bool& gone) {
        MonitorSample sample;
        // A feature lost earlier counts as gone too, so later samples keep asking for a
        // rediscovery and pick it up when its chip returns.
        gone = source.chip == nullptr;
        if (gone) {
            return sample;
        }
        if (source.value >= 0) {
            double value = 0;
            const int status = sensors_get_value(source.chip, source.value, &value);
            if (status != 0) {
                // libsensors gives this error when it cannot open the attribute file. Other errors
                // leave the sample unread but do not set off a restart of the library.
                gone = status == -SENSORS_ERR_KERNEL;
                return sample;
            }
            sample.value = value;
        }
        // Reached without a value as well: a feature with alarms alone counts as read and its
        // value stays empty.
        sample.read = true;
        for (const int alarm : source.alarms) {
            double set = 0;
            // One flag that is set is enough, and a flag that cannot be read counts as not set.
            sample.alarm |= sensors_get_value(source.chip, alarm, &set) == 0 && set != 0;
        }
        for (const int fault : source.faults) {
            double set = 0;
            sample.fault |= sensors_get_value(source.chip, fault, &set) == 0 && set != 0;
        }
        return sample;
    }

    /// Starts libsensors again and points every listed feature at where its chip and
    /// feature are now; a feature not found reads as not read. At most once in a while, and
    /// never waiting long for reads in flight (one may hang).
    void Rediscover() const {
        using Clock = std::chrono::steady_clock;
        constexpr auto kGap = std::chrono::seconds(5);
        constexpr auto kWaitForReads = std::chrono::milliseconds(100);
        {
            const std::lock_guard lock(rediscoveryMutex_);
            const Clock::time_point now = Clock::now();
            if (lastRediscovery_ && now - *lastRediscovery_ < kGap) {
                return;
            }
            lastRediscovery_ = now;
        }
        // Tried now and then rather than waited for with a timed lock, whose taking
        // ThreadSanitizer does not see.
        std::unique_lock lock(libraryMutex_, std::defer_lock);
        const Clock::time_point until = Clock::now() + kWaitForReads;
        while (!lock.try_lock()) {
            if (Clock::now() >= until) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sensors_cleanup();
        std::vector<MonitorFeature> features;
        std::vector<Source> sources;
        std::vector<ParseError> errors;
        if (!StartLibrary(config_, errors)) {
            // Only where the features are found is wanted: no limit is read for it.
            List(features, sources, HardwareLimits::Skipped);
        }
        for (std::size_t i = 0; i < features_.size(); ++i) {
            const auto found = std::ranges::find_if(features, [&](const MonitorFeature& now) {
                return now.chip == features_[i].chip && now.name == features_[i].name;
            });
            sources_[i] = found == features.end()
                              ? Source{}
                              : sources[static_cast<std::size_t>(found - features.begin())];
        }
    }

    static void List(std::vector<MonitorFeature>& features, std::vector<Source>& sources,
                     HardwareLimits limits) {
        int chipNumber = 0;
        while (const sensors_chip_name* chip = sensors_get_detected_chips(nullptr, &chipNumber)) {
            std::array<char, 256> name{};
            if (sensors_snprintf_chip_name(name.data(), name.size(), chip) < 0) {
                continue;
            }
            const std::string device = DeviceIdentity(chip->path);
            int featureNumber = 0;
            while (const sensors_feature* feature = sensors_get_features(chip, &featureNumber)) {
                const auto kind = std::ranges::find(kKinds, feature->type, &KindOf::type);
                if (kind != kKinds.end()) {
                    AddFeature(chip, name.data(), device, *feature, *kind, limits, features,
                               sources);
                }
            }
        }
        // libsensors lists chips in the order the directory gives them, which differs from
        // one file system to the next; by name they come in one order everywhere.
        std::vector<std::size_t> order(features.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::ranges::stable_sort(order, {}, [&](std::size_t i) { return features[i].chip; });
        std::vector<MonitorFeature> sortedFeatures;
        std::vector<Source> sortedSources;
        for (const std::size_t i : order) {
            sortedFeatures.push_back(std::move(features[i]));
            sortedSources.push_back(std::move(sources[i]));
        }
        features = std::move(sortedFeatures);
        sources = std::move(sortedSources);
    }

    /// A limit's value, read now; nothing when the feature has no such limit.
    static std::optional<double> Limit(const sensors_chip_name* chip,
                                       const sensors_feature& feature,
                                       sensors_subfeature_type type) {
        const sensors_subfeature* limit = sensors_get_subfeature(chip, &feature, type);
        double value = 0;
        if (limit == nullptr || (limit->flags & SENSORS_MODE_R) == 0 ||
            sensors_get_value(chip, limit->number, &value) != 0) {
            return std::nullopt;
        }
        return value;
    }

    static void AddFeature(const sensors_chip_name* chip, const char* chipName,
                           const std::string& device, const sensors_feature& feature,
                           const KindOf& kind, HardwareLimits limits,
                           std::vector<MonitorFeature>& features, std::vector<Source>& sources) {
        MonitorFeature listed;
        listed.chip = chipName;
        listed.driver = chip->prefix;
        listed.device = device;
        listed.name = feature.name;
        listed.kind = kind.kind;
        if (char* label = sensors_get_label(chip, &feature)) {
            listed.label = label;
            std::free(label);
        } else {
            listed.label = feature.name;
        }
        Source source;
        source.chip = chip;
        std::string file;
        for (const sensors_subfeature_type type : kind.value) {
            const sensors_subfeature* value = sensors_get_subfeature(chip, &feature, type);
            if (type != SENSORS_SUBFEATURE_UNKNOWN && value != nullptr &&
                (value->flags & SENSORS_MODE_R) != 0) {
                source.value = value->number;
                file = value->name;
                source.files.push_back(std::string(chip->path) + "/" + file);
                break;
            }
        }
        int number = 0;
        while (const sensors_subfeature* sub =
                   sensors_get_all_subfeatures(chip, &feature, &number)) {
            if ((sub->flags & SENSORS_MODE_R) == 0 || sub->number == source.value) {
                continue;
            }
            const std::string_view subName = sub->name;
            if (EndsWith(subName, "_alarm")) {
                source.alarms.push_back(sub->number);
            } else if (EndsWith(subName, "_fault")) {
                source.faults.push_back(sub->number);
            } else {
                continue;
            }
            source.files.push_back(std::string(chip->path) + "/" + sub->name);
            if (file.empty()) {
                file = sub->name;
            }
        }
        if (source.value < 0 && source.alarms.empty() && source.faults.empty()) {
            return; // nothing in it to read
        }
        listed.file = std::string(chip->path) + "/" + file;
        if (kind.kind == ReadingKind::Temperature && limits == HardwareLimits::Read) {
            listed.warning = Limit(chip, feature, SENSORS_SUBFEATURE_TEMP_MAX);
            listed.critical = Limit(chip, feature, SENSORS_SUBFEATURE_TEMP_CRIT);
        }
        features.push_back(std::move(listed));
        sources.push_back(std::move(source));
    }

    /// The configuration libsensors started with, for its starts again.
    std::string config_;
    std::vector<MonitorFeature> features_;
    /// Where each feature is read now; changed by a rediscovery alone.
    mutable std::vector<Source> sources_;
    /// Shared by reads, held alone while libsensors starts again.
    mutable std::shared_mutex libraryMutex_;
    mutable std::mutex rediscoveryMutex_;
    mutable std::optional<std::chrono::steady_clock::time_point> lastRediscovery_;
};

// Accepts "a.conf"; refuses ".conf", ".a.conf" and "a.conf.bak".
bool IsConfigFileName(const std::string& name) {
    return !name.starts_with('.') && name.size() > 5 && name.ends_with(".conf");
}

} // namespace

std::vector<fs::path> SensorsConfigFiles(const fs::path& etc, const fs::path& userFile) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const char* main : {"sensors3.conf", "sensors.conf"}) {
        if (fs::is_regular_file(etc / main, error)) {
            files.push_back(etc / main);
            break;
        }
    }
    std::vector<fs::path> parts;
    // A missing or unreadable sensors.d sets the error and ends the loop, which leaves its parts
    // out without failing.
    for (fs::directory_iterator it(etc / "sensors.d", error), end; !error && it != end;
         it.increment(error)) {
        // Separate from the iterator's error, so that one entry whose type cannot be told does not
        // end the walk.
        std::error_code typeError;
        if (IsConfigFileName(it->path().filename().string()) && it->is_regular_file(typeError)) {
            parts.push_back(it->path());
        }
    }
    // Directory order is unspecified, and later files win, so the order has to be fixed by name.
    std::ranges::sort(parts);
    files.insert(files.end(), parts.begin(), parts.end());
    if (!userFile.empty() && fs::is_regular_file(userFile, error)) {
        files.push_back(userFile);
    }
    return files;
}

// An empty directory gives an empty path, not a relative one; SensorsConfigFiles then leaves the
// user's file out.
fs::path UserSensorsConfig(const fs::path& userConfigDirectory) {
    return userConfigDirectory.empty() ? fs::path()
                                       : userConfigDirectory / "corvatine" / "sensors.conf";
}

std::shared_ptr<HardwareMonitor> OpenLibsensors(const std::vector<fs::path>& configFiles,
                                                const ConfigProblems& problems,
                                                HardwareLimits limits) {
    return std::make_shared<Libsensors>(configFiles, problems, limits);
}

} // namespace corvatine

#include "sensors/Libsensors.h"

#include <sensors/error.h>
#include <sensors/sensors.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace corvatine {

namespace fs = std::filesystem;

namespace {

/// libsensors keeps its chips and configuration in one process-wide state.
std::atomic<bool> gLibraryOpen{false};

struct KindOf {
    sensors_feature_type type;
    ReadingKind kind;
    /// The subfeatures that give the value, the first present one counting.
    std::array<sensors_subfeature_type, 2> value;
};

constexpr std::array kKinds{
    KindOf{SENSORS_FEATURE_TEMP, ReadingKind::Temperature,
           {SENSORS_SUBFEATURE_TEMP_INPUT, SENSORS_SUBFEATURE_UNKNOWN}},
    KindOf{SENSORS_FEATURE_FAN, ReadingKind::Fan,
           {SENSORS_SUBFEATURE_FAN_INPUT, SENSORS_SUBFEATURE_UNKNOWN}},
    KindOf{SENSORS_FEATURE_IN, ReadingKind::Voltage,
           {SENSORS_SUBFEATURE_IN_INPUT, SENSORS_SUBFEATURE_UNKNOWN}},
    // lm-sensors prints the instant power where a meter has both.
    KindOf{SENSORS_FEATURE_POWER, ReadingKind::Power,
           {SENSORS_SUBFEATURE_POWER_INPUT, SENSORS_SUBFEATURE_POWER_AVERAGE}},
    KindOf{SENSORS_FEATURE_ENERGY, ReadingKind::Energy,
           {SENSORS_SUBFEATURE_ENERGY_INPUT, SENSORS_SUBFEATURE_UNKNOWN}},
    KindOf{SENSORS_FEATURE_CURR, ReadingKind::Current,
           {SENSORS_SUBFEATURE_CURR_INPUT, SENSORS_SUBFEATURE_UNKNOWN}},
    KindOf{SENSORS_FEATURE_HUMIDITY, ReadingKind::Humidity,
           {SENSORS_SUBFEATURE_HUMIDITY_INPUT, SENSORS_SUBFEATURE_UNKNOWN}},
    KindOf{SENSORS_FEATURE_VID, ReadingKind::Vid,
           {SENSORS_SUBFEATURE_VID, SENSORS_SUBFEATURE_UNKNOWN}},
    KindOf{SENSORS_FEATURE_INTRUSION, ReadingKind::Intrusion,
           {SENSORS_SUBFEATURE_INTRUSION_ALARM, SENSORS_SUBFEATURE_UNKNOWN}},
    KindOf{SENSORS_FEATURE_BEEP_ENABLE, ReadingKind::Beep,
           {SENSORS_SUBFEATURE_BEEP_ENABLE, SENSORS_SUBFEATURE_UNKNOWN}},
};

bool EndsWith(std::string_view text, std::string_view end) { return text.ends_with(end); }

std::string ReadWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Libsensors final : public HardwareMonitor {
public:
    explicit Libsensors(const std::vector<fs::path>& configFiles) {
        if (gLibraryOpen.exchange(true)) {
            throw LibsensorsError("libsensors is already in use in this process");
        }
        std::string config;
        for (const fs::path& file : configFiles) {
            config += ReadWhole(file);
            config += '\n';
        }
        config += '\n';
        FILE* stream = fmemopen(config.data(), config.size(), "r");
        if (stream == nullptr) {
            gLibraryOpen = false;
            throw LibsensorsError("cannot hand the sensors configuration to libsensors");
        }
        const int status = sensors_init(stream);
        std::fclose(stream);
        if (status != 0) {
            gLibraryOpen = false;
            throw LibsensorsError(std::string("libsensors: ") + sensors_strerror(status));
        }
        List();
    }

    ~Libsensors() override {
        sensors_cleanup();
        gLibraryOpen = false;
    }

    Libsensors(const Libsensors&) = delete;
    Libsensors& operator=(const Libsensors&) = delete;

    const std::vector<MonitorFeature>& Features() const override { return features_; }

    MonitorSample Sample(std::size_t feature) const override {
        const Source& source = sources_.at(feature);
        MonitorSample sample;
        if (source.value >= 0) {
            double value = 0;
            if (sensors_get_value(source.chip, source.value, &value) != 0) {
                return sample;
            }
            sample.value = value;
        }
        sample.read = true;
        for (const int alarm : source.alarms) {
            double set = 0;
            sample.alarm |= sensors_get_value(source.chip, alarm, &set) == 0 && set != 0;
        }
        for (const int fault : source.faults) {
            double set = 0;
            sample.fault |= sensors_get_value(source.chip, fault, &set) == 0 && set != 0;
        }
        return sample;
    }

private:
    struct Source {
        const sensors_chip_name* chip = nullptr;
        int value = -1;
        std::vector<int> alarms;
        std::vector<int> faults;
    };

    void List() {
        int chipNumber = 0;
        while (const sensors_chip_name* chip = sensors_get_detected_chips(nullptr, &chipNumber)) {
            std::array<char, 256> name{};
            if (sensors_snprintf_chip_name(name.data(), name.size(), chip) < 0) {
                continue;
            }
            int featureNumber = 0;
            while (const sensors_feature* feature = sensors_get_features(chip, &featureNumber)) {
                const auto kind = std::ranges::find(kKinds, feature->type, &KindOf::type);
                if (kind == kKinds.end()) {
                    continue;
                }
                AddFeature(chip, name.data(), *feature, *kind);
            }
        }
        // libsensors lists chips in the order the directory gives them, which differs from
        // one file system to the next; by name they come in one order everywhere.
        std::vector<std::size_t> order(features_.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::ranges::stable_sort(order, {}, [this](std::size_t i) { return features_[i].chip; });
        std::vector<MonitorFeature> features;
        std::vector<Source> sources;
        for (const std::size_t i : order) {
            features.push_back(std::move(features_[i]));
            sources.push_back(std::move(sources_[i]));
        }
        features_ = std::move(features);
        sources_ = std::move(sources);
    }

    void AddFeature(const sensors_chip_name* chip, const char* chipName,
                    const sensors_feature& feature, const KindOf& kind) {
        MonitorFeature listed;
        listed.chip = chipName;
        listed.driver = chip->prefix;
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
                break;
            }
        }
        int number = 0;
        while (const sensors_subfeature* sub = sensors_get_all_subfeatures(chip, &feature, &number)) {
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
            if (file.empty()) {
                file = sub->name;
            }
        }
        if (source.value < 0 && source.alarms.empty() && source.faults.empty()) {
            return; // nothing in it to read
        }
        listed.file = std::string(chip->path) + "/" + file;
        features_.push_back(std::move(listed));
        sources_.push_back(std::move(source));
    }

    std::vector<MonitorFeature> features_;
    std::vector<Source> sources_;
};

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
    for (fs::directory_iterator it(etc / "sensors.d", error), end; !error && it != end;
         it.increment(error)) {
        std::error_code typeError;
        if (IsConfigFileName(it->path().filename().string()) && it->is_regular_file(typeError)) {
            parts.push_back(it->path());
        }
    }
    std::ranges::sort(parts);
    files.insert(files.end(), parts.begin(), parts.end());
    if (!userFile.empty() && fs::is_regular_file(userFile, error)) {
        files.push_back(userFile);
    }
    return files;
}

fs::path UserSensorsConfig(const fs::path& userConfigDirectory) {
    return userConfigDirectory.empty() ? fs::path()
                                       : userConfigDirectory / "corvatine" / "sensors.conf";
}

std::shared_ptr<HardwareMonitor> OpenLibsensors(const std::vector<fs::path>& configFiles) {
    return std::make_shared<Libsensors>(configFiles);
}

} // namespace corvatine

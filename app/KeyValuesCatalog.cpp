#include "app/KeyValuesCatalog.h"

#include "sensors/SensorFeed.h"
#include "shared/TickLines.h"

#include <optional>
#include <string>
#include <vector>

namespace corvatine {
namespace {

constexpr char kLabelPrefix[] = "Label.";

class KeyValuesCatalog final : public ReadingsCatalog {
public:
    KeyValuesCatalog(RegistryReader& key, const std::vector<std::string>& names) : key_(key) {
        for (const std::string& name : names) {
            if (!IsShownReading(name)) {
                continue;
            }
            OfferedReading reading;
            reading.key = std::string(SensorIdentifier(name));
            reading.valueName = name;
            reading.screenName = reading.key;
            offered_.push_back(std::move(reading));
        }
        labels_.resize(offered_.size());
    }

    const std::vector<OfferedReading>& Offered() const override { return offered_; }
    void Show(const std::optional<std::vector<std::size_t>>&) override {}
    void Watch(const std::vector<std::size_t>&) override {}
    std::string Label(std::size_t which) override {
        if (which >= offered_.size()) {
            return {};
        }
        std::optional<std::string>& label = labels_[which];
        if (!label) {
            label = TextOf(kLabelPrefix + offered_[which].key);
        }
        return *label;
    }
    std::string LiveText(std::size_t which) override {
        return which < offered_.size() ? TextOf(offered_[which].valueName) : std::string();
    }

private:
    std::string TextOf(const std::string& name) {
        const ValueQuery read = key_.ReadString(name);
        if (read.status != RegistryStatus::Ok ||
            (read.type != RegistryType::String && read.type != RegistryType::ExpandString)) {
            return {};
        }
        return std::string(key_.Data());
    }

    RegistryReader& key_;
    std::vector<OfferedReading> offered_;
    /// Each read the first time it is asked for.
    std::vector<std::optional<std::string>> labels_;
};

} // namespace

std::unique_ptr<ReadingsCatalog> CatalogOfKeyValues(RegistryReader& key,
                                                    const std::vector<std::string>& names) {
    return std::make_unique<KeyValuesCatalog>(key, names);
}

} // namespace corvatine

#include "sensors/SensorKeyTable.h"

#include "sensors/SensorNaming.h"
#include "sensors/SensorText.h"

#include <algorithm>

namespace corvatine {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

const SourceReading* WithId(const std::vector<SourceReading>& all, std::string_view id) {
    const auto found = std::ranges::find_if(all, [&](const SourceReading& reading) {
        return !NoCaseLess{}(reading.id, id) && !NoCaseLess{}(id, reading.id);
    });
    return found == all.end() ? nullptr : &*found;
}

} // namespace

bool NoCaseLess::operator()(std::string_view a, std::string_view b) const {
    return std::ranges::lexicographical_compare(a, b,
                                                [](char x, char y) { return Upper(x) < Upper(y); });
}

void SensorKeyTable::Set(const std::vector<SourceReading>& readings) {
    names_.clear();
    data_.clear();
    for (const SourceReading& reading : readings) {
        std::string label = "Label." + reading.id;
        std::string value = "Value." + reading.id;
        if (data_.contains(value)) {
            continue;
        }
        data_[label] = reading.label;
        data_[value] = reading.text;
        names_.push_back(std::move(label));
        names_.push_back(std::move(value));
    }
}

void SensorKeyTable::MarkGone() {
    for (auto& [name, data] : data_) {
        if (name.starts_with("Value.")) {
            data = kNotReadMark;
        }
    }
}

std::optional<std::string_view> SensorKeyTable::Find(std::string_view name) const {
    const auto found = data_.find(name);
    if (found == data_.end()) {
        return std::nullopt;
    }
    return std::string_view(found->second);
}

std::vector<SourceReading> ChosenReadings(const std::vector<SourceReading>& all,
                                          const std::optional<std::vector<std::string>>& shown) {
    if (!shown) {
        return all;
    }
    std::vector<SourceReading> chosen;
    for (const std::string& id : *shown) {
        if (const SourceReading* reading = WithId(all, id)) {
            chosen.push_back(*reading);
        }
    }
    return chosen;
}

std::vector<SourceReading> DefaultReadings(const std::vector<SourceReading>& all) {
    std::vector<SourceReading> chosen;
    for (const std::string_view id : {kCpuTemperatureId, kGpuTemperatureId}) {
        if (const SourceReading* reading = WithId(all, id)) {
            chosen.push_back(*reading);
        }
    }
    const SourceReading* fan = WithId(all, kCpuFanId);
    if (fan == nullptr) {
        const auto turning = std::ranges::find_if(all, [](const SourceReading& reading) {
            return reading.id.starts_with('F') && reading.text != "0" &&
                   reading.text != kNotReadMark;
        });
        fan = turning == all.end() ? nullptr : &*turning;
    }
    if (fan != nullptr) {
        chosen.push_back(*fan);
    }
    if (const SourceReading* reading = WithId(all, kCpuVoltageId)) {
        chosen.push_back(*reading);
    }
    return chosen;
}

} // namespace corvatine

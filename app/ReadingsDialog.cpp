#include "app/ReadingsDialog.h"

#include "sensors/SensorFeed.h"
#include "sensors/SensorNaming.h"
#include "unicode/AsciiCase.h"

#include <utility>

namespace corvatine {
namespace {

/// A threshold in its cell: the number, or nothing for none.
std::string NumberText(std::optional<double> value) {
    return value ? ThresholdText({true, value}) : std::string();
}

/// A threshold as typed, against the source's own: typing the source's value back is
/// taking the source's own.
std::optional<ThresholdChoice> TypedThreshold(std::string_view text, std::optional<double> source) {
    std::optional<ThresholdChoice> typed = ParseThreshold(text);
    if (typed && typed->set && typed->value == source) {
        return ThresholdChoice{};
    }
    return typed;
}

} // namespace

const char* ReadingsColumnCaption(ReadingsColumn column) {
    switch (column) {
    case ReadingsColumn::Shown:
        return "Show";
    case ReadingsColumn::Name:
        return "Name";
    case ReadingsColumn::Label:
        return "Label";
    case ReadingsColumn::Chip:
        return "Chip";
    case ReadingsColumn::Now:
        return "Now";
    case ReadingsColumn::Warning:
        return "Warning";
    case ReadingsColumn::Critical:
        return "Critical";
    }
    return "";
}

ReadingsDialog::ReadingsDialog(ReadingsCatalog& catalog, const ReadingChoices& choices,
                               const std::vector<std::size_t>& shownNow)
    : catalog_(catalog) {
    const std::vector<OfferedReading>& offered = catalog_.Offered();
    std::vector<bool> placed(offered.size(), false);
    rows_.reserve(offered.size());
    const auto add = [&](std::size_t which, bool shown) {
        placed[which] = true;
        rows_.push_back({which, shown, choices.For(offered[which].key)});
    };
    for (const std::size_t which : shownNow) {
        if (which < offered.size() && !placed[which]) {
            add(which, true);
        }
    }
    for (std::size_t which = 0; which < offered.size(); ++which) {
        if (!placed[which]) {
            add(which, false);
        }
    }
}

ReadingsDialog::~ReadingsDialog() { catalog_.Watch({}); }

std::string ReadingsDialog::cellText(std::size_t row, ReadingsColumn column) const {
    const Row& shown = rows_[row];
    const OfferedReading& reading = catalog_.Offered()[shown.offered];
    switch (column) {
    case ReadingsColumn::Shown:
        return {};
    case ReadingsColumn::Name:
        return shown.choice.screenName.empty() ? reading.screenName : shown.choice.screenName;
    case ReadingsColumn::Label:
        return catalog_.Label(shown.offered);
    case ReadingsColumn::Chip:
        return reading.chip;
    case ReadingsColumn::Now:
        return catalog_.LiveText(shown.offered);
    case ReadingsColumn::Warning:
        return NumberText(shown.choice.warning.Or(reading.warning));
    case ReadingsColumn::Critical:
        return NumberText(shown.choice.critical.Or(reading.critical));
    }
    return {};
}

bool ReadingsDialog::isEditable(ReadingsColumn column) {
    return column == ReadingsColumn::Name || column == ReadingsColumn::Warning ||
           column == ReadingsColumn::Critical;
}

bool ReadingsDialog::setCellText(std::size_t row, ReadingsColumn column, std::string_view text) {
    Row& edited = rows_[row];
    const OfferedReading& reading = catalog_.Offered()[edited.offered];
    text = TrimAsciiBlanks(text);
    switch (column) {
    case ReadingsColumn::Name: {
        if (text.find_first_of("\r\n") != text.npos) {
            return false;
        }
        const std::string_view cut =
            text.substr(0, text.size() - DropCharacters(text, kMaxSensorIdLength).size());
        edited.choice.screenName = cut == reading.screenName ? std::string() : std::string(cut);
        return true;
    }
    case ReadingsColumn::Warning:
    case ReadingsColumn::Critical: {
        const bool warning = column == ReadingsColumn::Warning;
        const auto typed = TypedThreshold(text, warning ? reading.warning : reading.critical);
        if (!typed) {
            return false;
        }
        (warning ? edited.choice.warning : edited.choice.critical) = *typed;
        return true;
    }
    default:
        return false;
    }
}

std::size_t ReadingsDialog::moveUp(std::size_t row) {
    if (row == 0 || row >= rows_.size()) {
        return row;
    }
    std::swap(rows_[row], rows_[row - 1]);
    return row - 1;
}

std::size_t ReadingsDialog::moveDown(std::size_t row) {
    if (row + 1 >= rows_.size()) {
        return row;
    }
    std::swap(rows_[row], rows_[row + 1]);
    return row + 1;
}

void ReadingsDialog::watchRows(std::size_t first, std::size_t count) {
    std::vector<std::size_t> watched;
    for (std::size_t row = first; row < rows_.size() && row < first + count; ++row) {
        watched.push_back(rows_[row].offered);
    }
    catalog_.Watch(watched);
}

std::vector<std::size_t> ReadingsDialog::shownReadings() const {
    std::vector<std::size_t> shown;
    for (const Row& row : rows_) {
        if (row.shown) {
            shown.push_back(row.offered);
        }
    }
    return shown;
}

std::vector<std::pair<std::string, ReadingChoice>> ReadingsDialog::readingChoices() const {
    std::vector<std::pair<std::string, ReadingChoice>> choices;
    choices.reserve(rows_.size());
    for (const Row& row : rows_) {
        choices.emplace_back(catalog_.Offered()[row.offered].key, row.choice);
    }
    return choices;
}

} // namespace corvatine

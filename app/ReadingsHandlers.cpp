#include "app/TscrForm.h"

#include "sensors/SensorFeed.h"
#include "settings/SettingsLocation.h"
#include "shared/TickLines.h"
#include "unicode/AsciiCase.h"

#include <map>
#include <memory>
#include <utility>

namespace corvatine {

void TscrForm::ReadingsMenuItemClick() {
    std::unique_ptr<ReadingsCatalog> keyValues;
    ReadingsCatalog& offered = catalog(keyValues);
    const std::map<std::string, std::size_t> byValueName = OfferedByValueName(offered);
    std::vector<std::size_t> shownNow;
    for (const std::string& name : *SensorNames) {
        const auto found = byValueName.find(AsciiUpperCopy(name));
        if (IsShownReading(name) && found != byValueName.end()) {
            shownNow.push_back(found->second);
        }
    }

    std::vector<std::size_t> shown;
    std::vector<std::pair<std::string, ReadingChoice>> chosen;
    bool accepted = false;
    {
        ReadingsDialog dialog(offered, Choices, shownNow);
        readingsDialogOpen_ = true;
        accepted = view_.editReadings(dialog);
        readingsDialogOpen_ = false;
        shown = dialog.shownReadings();
        chosen = dialog.readingChoices();
    }
    if (closed_) {
        // The close came while the dialog was open: it left the readings to be let go now.
        if (std::exchange(releaseAfterReadingsDialog_, false)) {
            releaseReadings();
        }
        return;
    }
    if (!accepted) {
        return;
    }

    std::vector<std::string> shownKeys;
    for (const std::size_t which : shown) {
        shownKeys.push_back(offered.Offered()[which].key);
    }
    std::exception_ptr saveFailure;
    if (settingsUnread_) {
        saveFailure = std::make_exception_ptr(SettingsError(
            "The readings chosen are shown but not saved: the settings file could not be read "
            "at start, so it is left as it is"));
    } else {
        const StoredReadingChoices stored(shownKeys, chosen, Choices);
        try {
            StoreSettingsEntries(
                SettingsLocation{sources_.settingsFile,
                                 sources_.savedSettingsFile.value_or(sources_.settingsFile)},
                stored.Entries());
        } catch (...) {
            saveFailure = std::current_exception();
        }
    }

    // The choice holds for this run whether or not it could be saved.
    Choices.shown.emplace();
    for (const std::string& key : shownKeys) {
        Choices.shown->push_back(AsciiUpperCopy(key));
    }
    for (auto& [key, choice] : chosen) {
        const std::string upper = AsciiUpperCopy(key);
        if (!choice.IsDefault() || Choices.readings.contains(upper)) {
            Choices.readings[upper] = std::move(choice);
        }
    }
    const bool hadReadings = !SensorNames->empty();
    offered.Show(shown);
    OpenSensorSource(*SensorKey, *SensorNames);
    applyChoices();
    if (GraphMode == 1 && hadReadings != !SensorNames->empty()) {
        // As at start: the clock has a picture of its own.
        LoadBackground(SensorNames->empty() ? Logo2Path : Logo1Path);
    }
    if (saveFailure) {
        std::rethrow_exception(saveFailure);
    }
}

} // namespace corvatine

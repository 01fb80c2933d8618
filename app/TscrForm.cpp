#include "app/TscrForm.h"

#include "app/KeyValuesCatalog.h"
#include "shared/TickLines.h"
#include "unicode/AsciiCase.h"

#include "output/ScreenOutputs.h"
#include "sensors/SensorFeed.h"
#include "settings/SettingsLocation.h"
#include "shared/ErrorText.h"
#include "shared/FormSettings.h"
#include "unicode/Utf8.h"

#include <algorithm>
#include <exception>
#include <map>

namespace corvatine {

namespace {

/// The file's name as its error messages show it: the system's bytes, or UTF-8 on Windows.
std::string ShownPath(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
#else
    return path.string();
#endif
}

} // namespace

TscrForm::TscrForm(FormView& view, FormSources sources)
    : view_(view), sources_(std::move(sources)) {}

void TscrForm::Start() {
    view_.setTimer(FormTimer::Hide, true);
    run([this] { FormCreate(); });
}

bool TscrForm::run(const std::function<void()>& handler) {
    const std::optional<std::string> error = ErrorOf(handler);
    if (error) {
        showError(*error);
    }
    return !error;
}

bool TscrForm::runControl(const std::function<void()>& handler) { return !closed_ && run(handler); }

void TscrForm::showError(const std::string& message, std::function<void()> closed) {
    const auto open = std::find_if(openErrors_.begin(), openErrors_.end(),
                                   [&](const auto& box) { return box.first == message; });
    if (open != openErrors_.end()) {
        if (closed) {
            open->second.push_back(std::move(closed));
        }
        return;
    }
    openErrors_.emplace_back(message, std::vector<std::function<void()>>{});
    if (closed) {
        openErrors_.back().second.push_back(std::move(closed));
    }
    view_.showErrorBox(message, [this, message] {
        const auto box = std::find_if(openErrors_.begin(), openErrors_.end(),
                                      [&](const auto& each) { return each.first == message; });
        if (box == openErrors_.end()) {
            return;
        }
        const std::vector<std::function<void()>> waiting = std::move(box->second);
        openErrors_.erase(box);
        for (const std::function<void()>& afterwards : waiting) {
            afterwards();
        }
    });
}

void TscrForm::FormCreate() {
    view_.listFontFamilies();

    SensorKey = std::make_unique<RegistryReader>(sources_.openRegistry());
    SensorNames = std::make_unique<std::vector<std::string>>();
    SensorLines = std::make_unique<std::vector<std::string>>();
    OpenSensorSource(*SensorKey, *SensorNames);
    ticksSinceListing_ = 0;
    for (const std::string& notice : SensorKey->StartNotices()) {
        showError(notice);
    }

    // Read once: the nine settings, the check of the read and the output device come from it.
    const std::shared_ptr<const ProfileFileText> settingsText =
        sources_.settingsText
            ? sources_.settingsText
            : std::make_shared<const ProfileFileText>(ProfileFileText::Read(sources_.settingsFile));
    const Settings settings = LoadSettings(*settingsText, sources_.defaultSettings);
    Choices = LoadReadingChoices(*settingsText);
    applyChoices();
    const std::optional<UnreadSettings> unread = CheckSettingsRead(
        SettingsLocation{sources_.settingsFile,
                         sources_.savedSettingsFile.value_or(sources_.settingsFile)},
        ShownPath(sources_.settingsFile), *settingsText);
    if (unread) {
        settingsUnread_ = unread->keptUnwritten;
        showError(unread->message);
    }
    Logo1Path = settings.logo1;
    Logo2Path = settings.logo2;
    GraphMode = settings.graphMode;
    TextX = settings.textX;
    TextY = settings.textY;
    FontName = settings.fontName;
    TextColor = settings.textColor;
    view_.setChecked(CheckBox::Bold, settings.bold);
    view_.setChecked(CheckBox::FullString, settings.fullString);
    if (sources_.openFrameOutput) {
        frameOutput_ = sources_.openFrameOutput(
            settingsText->String("OUTPUT", "device", kDefaultOutputDevice));
    }

    view_.setSwatchColour(TextColor);
    view_.setFontBoxText(Utf16FromUtf8(FontName));
    view_.setSpinBoxValue(SpinBox::X, TextX);
    view_.setSpinBoxValue(SpinBox::Y, TextY);

    Background.reset();
    LoadBackground(SensorNames->empty() ? Logo2Path : Logo1Path);

    if (GraphMode == 1) {
        view_.checkMode(ModeButton::Graph);
    } else {
        GraphMode = 1; // so the switch below blacks out the freshly loaded picture
        view_.checkMode(ModeButton::Text);
    }
}

void TscrForm::FormClose() {
    view_.setTimer(FormTimer::Text, false);
    view_.setTimer(FormTimer::Graph, false);
    Background.reset();

    SaveThenRelease([this] { saveSettings(); },
                    [this] {
                        if (readingsDialogOpen_) {
                            releaseAfterReadingsDialog_ = true;
                        } else {
                            releaseReadings();
                        }
                    });
}

void TscrForm::releaseReadings() {
    SensorLines.reset();
    SensorNames.reset();
    SensorKey.reset();
}

bool TscrForm::FormCloseQuery() {
    if (windowMayGo_) {
        return true;
    }
    closed_ = true;
    const std::optional<std::string> error = ErrorOf([this] { FormClose(); });
    if (!error) {
        windowMayGo_ = true;
        return true;
    }
    if (++failedCloses_ < sources_.closesTried) {
        // The window stays open, its timers off, for the user to let the file go (another
        // program holding it, a read-only mark) and close again.
        showError(*error);
        return false;
    }
    // The user is told, and then the window closes: kept open, it would save nothing and
    // leave the user no way to quit.
    exitStatus_ = 1;
    showError(*error, [this] {
        windowMayGo_ = true;
        view_.closeWindow();
    });
    return false;
}

bool TscrForm::FormSessionEnd() {
    if (closed_ && failedCloses_ == 0) {
        return true;
    }
    // A close that failed before is tried again: the user is leaving, and this is the last
    // chance to keep the run's choices.
    closed_ = true;
    windowMayGo_ = true;
    if (const std::optional<std::string> error = ErrorOf([this] { FormClose(); })) {
        ++failedCloses_;
        exitStatus_ = 1;
        ReportToStandardError(*error);
        return false;
    }
    failedCloses_ = 0;
    return true;
}

void TscrForm::FormCommitData() {
    if (closed_) {
        return;
    }
    if (const std::optional<std::string> error = ErrorOf([this] { saveSettings(); })) {
        ReportToStandardError(*error);
    }
}

Settings TscrForm::currentSettings() const {
    Settings settings;
    settings.logo1 = Logo1Path;
    settings.logo2 = Logo2Path;
    settings.graphMode = GraphMode;
    settings.textX = TextX;
    settings.textY = TextY;
    settings.fontName = FontName;
    settings.bold = view_.isChecked(CheckBox::Bold);
    settings.textColor = TextColor;
    settings.fullString = view_.isChecked(CheckBox::FullString);
    return settings;
}

void TscrForm::saveSettings() {
    if (settingsUnread_) {
        return;
    }
    SaveFormSettings(SettingsLocation{sources_.settingsFile,
                                      sources_.savedSettingsFile.value_or(sources_.settingsFile)},
                     currentSettings());
}

void TscrForm::LoadBackground(const std::string& path) {
    // Only the top-left corner of a picture is ever seen, on the screen or in the frame.
    Background =
        std::make_shared<const Picture>(DecodeJpegCornerPixels(path, kScreenWidth, kScreenHeight));
    view_.showPicture(Background);
}

void TscrForm::sendFrame() {
    if (!frameOutput_) {
        return; // nothing takes frames: none is made
    }
    view_.grabScreen(Frame);
    try {
        frameOutput_->send(Frame);
    } catch (const std::exception& error) {
        if (!frameFailureShown_) {
            frameFailureShown_ = true;
            showError(error.what());
        }
    }
}

ReadingsCatalog& TscrForm::catalog(std::unique_ptr<ReadingsCatalog>& keyValues) {
    if (ReadingsCatalog* own = SensorKey->Catalog()) {
        return *own;
    }
    keyValues = CatalogOfKeyValues(*SensorKey, listedNames_.empty() ? *SensorNames : listedNames_);
    return *keyValues;
}

void TscrForm::applyChoices() {
    ReadingsCatalog* const own = SensorKey->Catalog();
    listedNames_.clear();
    if (!own && Choices.shown) {
        // The key shows every value it has: the screen takes those chosen, in their order.
        listedNames_ = std::move(*SensorNames);
        SensorNames->clear();
        for (const std::string& id : *Choices.shown) {
            const auto found = std::ranges::find_if(listedNames_, [&](const std::string& name) {
                return IsShownReading(name) && EqualsIgnoringAsciiCase(SensorIdentifier(name), id);
            });
            if (found != listedNames_.end()) {
                SensorNames->push_back(*found);
            }
        }
    }
    const std::map<std::string, std::size_t> offeredByValue =
        own ? OfferedByValueName(*own) : std::map<std::string, std::size_t>();
    ShownReadings.clear();
    for (const std::string& name : *SensorNames) {
        ShownReading& shown = ShownReadings.emplace_back();
        if (!IsShownReading(name)) {
            continue;
        }
        std::string key(SensorIdentifier(name));
        std::optional<double> warning;
        std::optional<double> critical;
        if (own) {
            const auto found = offeredByValue.find(AsciiUpperCopy(name));
            if (found == offeredByValue.end()) {
                continue;
            }
            const OfferedReading& reading = own->Offered()[found->second];
            key = reading.key;
            warning = reading.warning;
            critical = reading.critical;
        }
        const ReadingChoice& choice = Choices.For(key);
        shown.screenName = choice.screenName;
        shown.warning = choice.warning.Or(warning);
        shown.critical = choice.critical.Or(critical);
    }
}

} // namespace corvatine

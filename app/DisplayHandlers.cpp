#include "app/TscrForm.h"

#include "sensors/SensorFeed.h"
#include "shared/FormRules.h"
#include "shared/Screen.h"
#include "shared/TickLines.h"
#include "unicode/Utf8.h"

namespace corvatine {

namespace {

constexpr std::uint32_t kClockColour = 0x00C0C0C0;
static_assert(kClockRgb32 == 0xFFC0C0C0);

/// A close whose save failed has let go of the readings while the window stays open: it
/// shows what a window without readings shows.
bool HasReadings(const std::unique_ptr<std::vector<std::string>>& names) {
    return names && !names->empty();
}

} // namespace

void TscrForm::GraphRButtonClick() {
    view_.setTimer(FormTimer::Text, false);
    view_.showTextLabels(false);
    if (GraphMode == 0) {
        GraphMode = 1;
        LoadBackground(HasReadings(SensorNames) ? Logo1Path : Logo2Path);
    }
    view_.setTimer(FormTimer::Graph, true);
    sendFrame();
}

void TscrForm::relistIfDue() {
    // A sensor program started or switched on after Corvatine is taken up within seconds.
    constexpr int kTicksBetweenListings = 2;
    if (SensorKey && SensorKey->ListingMayChange() &&
        ++ticksSinceListing_ >= kTicksBetweenListings) {
        ticksSinceListing_ = 0;
        OpenSensorSource(*SensorKey, *SensorNames);
        applyChoices();
    }
}

void TscrForm::Timer2Timer() {
    relistIfDue();
    if (!Background || Background->pixels.empty()) {
        view_.showPicture(Background);
        return; // no picture was ever loaded: nothing to draw on
    }
    GraphText shown;
    if (!HasReadings(SensorNames)) {
        shown.clock = true;
        shown.family = u"MS Sans Serif";
        shown.bold = true;
        shown.colour = kClockColour;
    } else {
        shown.family = view_.fontBoxText();
        shown.bold = view_.isChecked(CheckBox::Bold);
        shown.colour = TextColor;
    }
    // Hidden with nothing taking frames, the screen is seen by nobody: its lines are read,
    // so errors still show, and drawn only when the window comes back.
    const bool unseen = view_.windowHidden() && !(frameOutput_ && frameOutput_->takesFrames());
    const auto show = [&] {
        if (unseen) {
            unshownTick_ = std::move(shown);
            return;
        }
        unshownTick_.reset();
        view_.drawGraphText(Background, shown);
        sendFrame();
    };
    try {
        if (!shown.clock) {
            TickReadings readings{*SensorKey, *SensorNames, ShownReadings, Choices.units,
                                  ShownLevels};
            ForEachGraphLine(readings, view_.isChecked(CheckBox::FullString), TextX, TextY,
                             [&](int x, int y, const std::string& line, ReadingLevel level) {
                                 shown.lines.push_back({x, y, line, lineColour(level)});
                             });
        }
    } catch (...) {
        // The lines read before the failing one are shown, as a tick draws line by line,
        // and go out with the screen.
        show();
        throw;
    }
    show();
}

std::uint32_t TscrForm::lineColour(ReadingLevel level) const {
    switch (level) {
    case ReadingLevel::Normal:
        break;
    case ReadingLevel::Warning:
        return Choices.warningColour;
    case ReadingLevel::Critical:
        return Choices.criticalColour;
    }
    return TextColor;
}

void TscrForm::drawUnshownTick() {
    if (!unshownTick_) {
        return;
    }
    const GraphText shown = std::move(*unshownTick_);
    unshownTick_.reset();
    if (!Background || Background->pixels.empty()) {
        return; // a close whose save failed let the picture go: nothing to draw on
    }
    view_.drawGraphText(Background, shown);
}

void TscrForm::FormShow() { drawUnshownTick(); }

void TscrForm::Shape1MouseUp() {
    if (const std::optional<std::uint32_t> chosen = view_.chooseColour(TextColor)) {
        TextColor = *chosen;
        view_.setSwatchColour(TextColor);
    }
}

void TscrForm::ComboBox1Click() { FontName = Utf8FromUtf16(view_.fontBoxText()); }

void TscrForm::XSpinEditChange() {
    TextX = static_cast<std::uint8_t>(SpinEditValue(view_.spinBoxText(SpinBox::X), 0));
}

void TscrForm::YSpinEditChange() {
    TextY = static_cast<std::uint8_t>(SpinEditValue(view_.spinBoxText(SpinBox::Y), 0));
}

void TscrForm::TXTRButtonClick() {
    view_.setTimer(FormTimer::Graph, false);
    if (GraphMode == 1) {
        GraphMode = 0;
        drawUnshownTick(); // the blackout leaves the top row and the left column as they were
        view_.blackOut();
        Background = view_.screenPicture();
    }
    view_.showTextLabels(true);
    view_.setTimer(FormTimer::Text, true);
    sendFrame();
}

void TscrForm::Timer1Timer() {
    relistIfDue();
    if (!HasReadings(SensorNames)) {
        sendFrame(); // a device that came back gets the unchanged screen
        return;      // nothing to read: the labels keep what they show
    }
    TickReadings readings{*SensorKey, *SensorNames, ShownReadings, Choices.units, ShownLevels};
    ReadTextModeLines(readings, view_.isChecked(CheckBox::FullString), *SensorLines);
    for (std::size_t i = 0; i < kTextLabelCount; ++i) {
        // A label without a line is emptied: a reading left over from an earlier tick
        // would pass for a live one.
        view_.setTextLabel(i, i < SensorLines->size() ? (*SensorLines)[i] : std::string());
    }
    sendFrame();
}

void TscrForm::STOPRButtonClick() {
    view_.setTimer(FormTimer::Text, false);
    view_.setTimer(FormTimer::Graph, false);
}

void TscrForm::OpenBackButtonClick() {
    const std::optional<std::string> chosen = view_.choosePicture();
    if (!chosen) {
        return;
    }
    // The new path is kept even when the picture turns out unreadable, so it is what the
    // settings file records (unless it holds a line break, which no INI line can).
    Logo1Path = *chosen;
    LoadBackground(Logo1Path);
    sendFrame();
}

void TscrForm::CLRButtonClick() {
    view_.paintGreyRamp();
    Background = view_.screenPicture();
    sendFrame();
}

} // namespace corvatine

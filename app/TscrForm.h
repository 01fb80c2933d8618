#pragma once

#include "app/FormView.h"
#include "app/IconEvents.h"
#include "output/FrameOutput.h"
#include "picture/JpegDecoder.h"
#include "sensors/Registry.h"
#include "settings/ProfileFile.h"
#include "settings/Settings.h"
#include "shared/Frame.h"
#include "shared/ReadingChoices.h"
#include "shared/ReadingLevels.h"
#include "shared/TickLines.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvatine {

/// What the form takes from the world outside its window, so tests can stand in for it.
struct FormSources {
    /// The current user's registry, where the sensor readings are published.
    std::function<std::unique_ptr<RegistryBackend>()> openRegistry;
    /// The settings file read at start, for the nine settings and for every section that
    /// is only read.
    std::filesystem::path settingsFile;
    /// settingsFile as read already; null: the form reads it.
    std::shared_ptr<const ProfileFileText> settingsText;
    /// Where the close writes the settings; none: settingsFile; an empty path: nowhere, and
    /// the close says so. The installed program's user writes their own file while an
    /// administrator's file gave the start values.
    std::optional<std::filesystem::path> savedSettingsFile;
    /// The values of the settings the file does not hold.
    Settings defaultSettings;
    /// Where frames of the screen go, for the output device the settings name. Null, or a
    /// null result: nothing takes frames, and none is made.
    std::function<std::shared_ptr<FrameOutput>(const std::string& device)> openFrameOutput;
    /// How many closes whose write of the settings fails the window stays open for: one
    /// where the error box waits beside the window, so the close goes once the box is closed.
    int closesTried = 1;
};

/// The one window's behaviour: its state and every handler. It draws nothing and knows no
/// toolkit; its window is a FormView, which turns its toolkit's events into these handlers.
class TscrForm {
public:
    TscrForm(FormView& view, FormSources sources);
    TscrForm(const TscrForm&) = delete;
    TscrForm& operator=(const TscrForm&) = delete;

    // The state the handlers share, alive from start-up to close.
    /// 1 while graph mode is (or was last) the chosen display, 0 from the switch into text
    /// mode until graph mode is chosen again: it decides whether a switch blacks out the
    /// screen or reloads the picture.
    std::uint8_t GraphMode = 1;
    std::uint8_t TextX = 0;
    std::uint8_t TextY = 0;
    /// 0x00BBGGRR.
    std::uint32_t TextColor = 0x0000FF00;
    /// UTF-8.
    std::string FontName = "Courier";
    /// Paths as the settings file holds them.
    std::string Logo1Path = "back1.jpg";
    std::string Logo2Path = "back2.jpg";
    /// The picture graph mode repaints from every tick: of a loaded file, its top-left corner
    /// of at most 176 x 132, the part the screen shows. Released by the close sequence: a
    /// close whose save fails leaves the window open, and every handler must still find a
    /// picture, if none.
    SharedPicture Background;
    std::unique_ptr<RegistryReader> SensorKey;
    /// The sensor value names, listed at start-up (and again where the source may change).
    std::unique_ptr<std::vector<std::string>> SensorNames;
    /// The user's choice of readings, names, thresholds, colours and unit, from [SENSORS].
    ReadingChoices Choices;
    /// What the user chose for each of SensorNames, in its place; the defaults for a name
    /// that is no reading.
    std::vector<ShownReading> ShownReadings;
    /// Each of SensorNames' level past its thresholds, as the last tick left it.
    std::vector<TrackedLevel> ShownLevels;
    /// The lines of the last text-mode tick.
    std::unique_ptr<std::vector<std::string>> SensorLines;
    /// The last frame of the screen, made only when an output device takes frames.
    ScreenFrame Frame{};

    // Start-up and close.
    /// Runs start-up, its errors in the error box.
    void Start();
    void FormCreate();
    void FormClose();
    /// The user closes the window: whether it may go now. A close whose save fails tells the
    /// user, and the window goes once the box is closed, or stays open for another try.
    bool FormCloseQuery();
    /// The desktop session is ending: the close runs once, and a failure cannot wait for a
    /// user who is leaving, so it goes to standard error. Returns whether the close
    /// succeeded, or had already succeeded.
    bool FormSessionEnd();
    /// The session manager asks for the settings to be saved, perhaps for a checkpoint of a
    /// session that goes on: they are written, the program runs on; a failure goes to
    /// standard error.
    void FormCommitData();
    void LoadBackground(const std::string& path);
    /// The window is shown again: the screen is brought up to date.
    void FormShow();

    // Graph mode.
    void GraphRButtonClick();
    void Timer2Timer();
    void Shape1MouseUp();
    void ComboBox1Click();
    void XSpinEditChange();
    void YSpinEditChange();

    // Text mode and STOP.
    void TXTRButtonClick();
    void Timer1Timer();
    void STOPRButtonClick();

    // Background pictures.
    void OpenBackButtonClick();
    void CLRButtonClick();

    // Notification area.
    void HideMainForm();
    void RestoreMainForm();
    void WMIcon(IconMouseEvent event);
    void ApplicationEvents1Minimize();
    void Timer3Timer();
    /// A notification area appeared on the desktop, or the one there went away.
    void NotificationAreaChange(bool available);
    /// The icon's menu, where the notification area shows one.
    void ShowMenuItemClick();
    /// "Readings…", on the screen's menu and the icon's: the readings dialog; its OK saves
    /// the choice to the settings file at once and the screen shows it from the next tick.
    void ReadingsMenuItemClick();
    void QuitMenuItemClick();

    /// Runs one handler; an error it raises ends it and is shown in the error box. Returns
    /// whether the handler ran to its end.
    bool run(const std::function<void()>& handler);
    /// Runs the handler of a control's event, as run() does, unless the close has run: a
    /// close whose save failed may leave the window open, its readings released, and its
    /// controls then do nothing. Returns whether the handler ran to its end.
    bool runControl(const std::function<void()>& handler);
    /// Shows `message` in the error box, unless a box with that message is open already:
    /// a tick that fails every second would pile up a box a second.
    void showError(const std::string& message, std::function<void()> closed = {});

    /// The close has run, whether or not its save succeeded.
    bool closed() const { return closed_; }
    /// The program's exit status once the window has gone.
    int exitStatus() const { return exitStatus_; }

private:
    Settings currentSettings() const;
    void saveSettings();
    void restoreThenHide();
    /// Lists the readings again every few ticks where their source may change.
    void relistIfDue();
    /// SensorNames as the key lists them become those the user chose, in their order, where
    /// the source does not choose itself; ShownReadings what the user chose for each.
    void applyChoices();
    /// Every reading the source offers: its own catalog, else `keyValues` made one of the
    /// key's values as they are now.
    ReadingsCatalog& catalog(std::unique_ptr<ReadingsCatalog>& keyValues);
    /// Hands what the screen shows now, text-mode labels included, to the output device.
    void sendFrame();
    /// The colour of a graph-mode line at `level`: TextColor, or the user's colour of it.
    std::uint32_t lineColour(ReadingLevel level) const;
    /// Draws the tick that was read while the window was hidden and nothing took frames.
    void drawUnshownTick();
    /// Lets go of the readings, as the close does.
    void releaseReadings();

    FormView& view_;
    FormSources sources_;
    bool closed_ = false;
    /// The close has run to its end, or its failure was shown for the last time: the window
    /// may go.
    bool windowMayGo_ = false;
    int failedCloses_ = 0;
    int exitStatus_ = 0;
    /// The settings file the close would write could not be read at start, so the close
    /// leaves it alone.
    bool settingsUnread_ = false;
    int ticksSinceListing_ = 0;
    /// Hidden with no output, nobody sees the screen: a tick reads the readings, so their
    /// errors show, and keeps its text here, drawn only once the window shows again.
    std::optional<GraphText> unshownTick_;
    std::shared_ptr<FrameOutput> frameOutput_;
    /// The readings dialog is open: it reads the sensor key, which the close then leaves to
    /// be released once the dialog has gone.
    /// The key's values as it listed them last, where the user's choice took some of them
    /// into SensorNames; empty otherwise.
    std::vector<std::string> listedNames_;
    bool readingsDialogOpen_ = false;
    bool releaseAfterReadingsDialog_ = false;
    /// A failing device is reported once; it may come back, so frames keep being offered.
    bool frameFailureShown_ = false;
    /// The window was to hide into a notification area that was not there (the auto-hide
    /// came first, or the area went away while the window was in it): it does so when one
    /// appears.
    bool hideWhenTrayAppears_ = false;
    /// The error boxes open now, each with what waits for it to close.
    std::vector<std::pair<std::string, std::vector<std::function<void()>>>> openErrors_;
};

} // namespace corvatine

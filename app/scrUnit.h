#pragma once

#include "app/Controls.h"
#include "app/FormSeams.h"
#include "app/Timer.h"
#include "display/FittedText.h"
#include "display/Frame.h"
#include "display/ScreenText.h"
#include "sensors/Registry.h"
#include "settings/Settings.h"
#include "shared/ScreenRedraw.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

// State shared by every part of the window, alive from start-up to close.
namespace scrUnit {

/// 1 while graph mode is (or was last) the chosen display, 0 from the switch into text
/// mode until graph mode is chosen again: it decides whether a switch blacks out the
/// screen or reloads the picture.
inline std::uint8_t GraphMode = 1;
inline std::uint8_t TextX = 0;
inline std::uint8_t TextY = 0;
/// 0x00BBGGRR.
inline std::uint32_t TextColor = 0x0000FF00;
inline QString FontName = QStringLiteral("Courier");
inline QString Logo1Path = QStringLiteral("back1.jpg");
inline QString Logo2Path = QStringLiteral("back2.jpg");
/// The picture graph mode repaints from every tick: of a loaded file, its top-left corner
/// of at most 176 x 132, the part the screen shows.
/// Emptied, its pixels released, by the close sequence: a close whose save fails leaves
/// the window open, and every handler must still find a picture, if an empty one.
inline QImage Background;
inline std::unique_ptr<corvatine::RegistryReader> SensorKey;
/// The sensor value names, listed once at start-up.
inline std::unique_ptr<std::vector<std::string>> SensorNames;
/// The lines of the last text-mode tick.
inline std::unique_ptr<std::vector<std::string>> SensorLines;
/// The last frame of the screen, made only when an output device takes frames.
inline corvatine::ScreenFrame Frame{};

} // namespace scrUnit

/// The one window: a simulated 176 x 132 screen over the controls that drive it.
/// Every piece of behaviour is one of its event handlers.
class TscrForm : public QWidget {
    Q_OBJECT
public:
    explicit TscrForm(corvatine::FormSeams seams, QWidget* parent = nullptr);
    ~TscrForm() override;

    // Controls, named as the rest of the code and the tests refer to them.
    corvatine::TImage* Image1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QRadioButton* GraphRButton;
    QRadioButton* TXTRButton;
    QRadioButton* STOPRButton;
    corvatine::TShape* Shape1;
    QCheckBox* BoldCHK;
    QCheckBox* FNameCHK;
    QComboBox* ComboBox1;
    corvatine::TSpinEdit* XSpinEdit;
    corvatine::TSpinEdit* YSpinEdit;
    QPushButton* OpenBackButton;
    QPushButton* CLRButton;
    corvatine::Timer* Timer1;
    corvatine::Timer* Timer2;
    corvatine::Timer* Timer3;

    // Start-up and close.
    void FormCreate();
    void FormClose();
    /// The desktop session is ending: the close runs once, and a failure cannot wait for a
    /// user who is leaving, so it goes to standard error. Returns whether the close
    /// succeeded, or had already succeeded.
    bool FormSessionEnd();
    /// The session manager asks for the settings to be saved, perhaps for a checkpoint of
    /// a session that goes on: they are written, the program runs on; a failure goes to
    /// standard error.
    void FormCommitData();
    void LoadBackground(const QString& path);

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
    void CreatMyIcon();
    void DestroyMyIcon();
    void HideMainForm();
    void RestoreMainForm();
    void WMIcon(corvatine::IconMouseEvent event);
    void ApplicationEvents1Minimize();
    void Timer3Timer();
    /// A notification area appeared on the desktop, or the one there went away.
    void NotificationAreaChange(bool available);
    /// The icon's menu, where the notification area shows one.
    void ShowMenuItemClick();
    void QuitMenuItemClick();

    std::array<QLabel*, 6> textLabels() const;
    /// The controls that show a caption of their own.
    std::vector<QWidget*> captionedControls() const;

signals:
    /// The close sequence ran to its end: the program may stop.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void connectHandlers();
    void setTabOrder();
    /// Runs one handler; an error it raises ends it and is shown in the error box.
    /// Returns whether the handler ran to its end.
    bool run(const std::function<void()>& handler);
    void restoreThenHide();
    void showError(const QString& message);
    corvatine::Settings currentSettings() const;
    void saveSettings(const corvatine::Settings& settings);
    /// Hands what the screen shows now, text-mode labels included, to the output device.
    void sendFrame();

    /// What a graph tick shows: its lines of text, in one face and colour.
    struct GraphLines {
        QFont font;
        QColor colour;
        std::vector<std::pair<QPoint, QString>> lines;
    };
    /// Brings the screen from what graph mode last drew to `shown`, drawing again only
    /// where a line changed.
    void drawGraphLines(const GraphLines& shown);
    /// Draws the tick that was read while the window was hidden and nothing took frames.
    void drawUnshownTick();

    corvatine::FormSeams seams_;
    bool positioned_ = false;
    /// The close has run, whether or not its save succeeded.
    bool closed_ = false;
    bool closeFailed_ = false;
    /// The settings file the close would write could not be read at start, so the close
    /// leaves it alone.
    bool settingsUnread_ = false;
    /// The text-mode labels are measured, for their font, when text mode first shows them.
    bool textLabelsMeasured_ = false;
    corvatine::ScreenTextPainter screenText_;
    corvatine::FittedFont clockFont_;
    /// What graph mode last drew over the background, and in which face and colour, valid
    /// while the screen's bitmap is still at `drawnGeneration_`.
    std::vector<corvatine::DrawnLine> drawnLines_;
    QFont drawnFont_;
    QColor drawnColour_;
    std::uint64_t drawnGeneration_ = 0;
    /// Hidden with no output, nobody sees the screen: a tick reads the readings, so their
    /// errors show, and keeps its lines here, drawn only once the window shows again.
    std::optional<GraphLines> unshownTick_;
    std::shared_ptr<corvatine::FrameOutput> frameOutput_;
    /// A failing device is reported once; it may come back, so frames keep being offered.
    bool frameFailureShown_ = false;
    /// The window was to hide into a notification area that was not there (the auto-hide
    /// came first, or the area went away while the window was in it): it does so when one
    /// appears.
    bool hideWhenTrayAppears_ = false;
};

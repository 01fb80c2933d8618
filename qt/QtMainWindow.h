#pragma once

#include "app/TscrForm.h"
#include "qt/Controls.h"
#include "qt/FittedText.h"
#include "qt/FormSeams.h"
#include "qt/ScreenText.h"
#include "qt/Timer.h"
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

namespace corvatine::qt {

/// The one window on Qt: a simulated 176 x 132 screen over the controls that drive it, a
/// view of the form, whose handlers its controls' events run.
class MainWindow : public QWidget, public FormView {
    Q_OBJECT
public:
    explicit MainWindow(FormSeams seams, QWidget* parent = nullptr);
    ~MainWindow() override;

    /// Controls, named as the form's handlers and the tests refer to them.
    TImage* Image1;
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
    TShape* Shape1;
    QCheckBox* BoldCHK;
    QCheckBox* FNameCHK;
    QComboBox* ComboBox1;
    TSpinEdit* XSpinEdit;
    TSpinEdit* YSpinEdit;
    QPushButton* OpenBackButton;
    QPushButton* CLRButton;
    Timer* Timer1;
    Timer* Timer2;
    Timer* Timer3;

    std::array<QLabel*, 6> textLabels() const;
    /// The controls that show a caption of their own.
    std::vector<QWidget*> captionedControls() const;

    // The view's side of the form.
    void listFontFamilies() override;
    void checkMode(ModeButton button) override;
    bool isChecked(CheckBox box) const override;
    void setChecked(CheckBox box, bool checked) override;
    std::u16string fontBoxText() const override;
    void setFontBoxText(const std::u16string& text) override;
    std::u16string spinBoxText(SpinBox box) const override;
    void setSpinBoxValue(SpinBox box, int value) override;
    void setSwatchColour(std::uint32_t colour) override;
    void setTimer(FormTimer timer, bool enabled) override;
    void showPicture(const SharedPicture& picture) override;
    void drawGraphText(const SharedPicture& background, const GraphText& text) override;
    void blackOut() override;
    void paintGreyRamp() override;
    SharedPicture screenPicture() const override;
    void showTextLabels(bool shown) override;
    void setTextLabel(std::size_t index, const std::string& line) override;
    void grabScreen(ScreenFrame& frame) override;
    std::optional<std::uint32_t> chooseColour(std::uint32_t initial) override;
    std::optional<std::string> choosePicture() override;
    bool editReadings(ReadingsDialog& dialog) override;
    void showErrorBox(const std::string& message, std::function<void()> closed) override;
    bool windowHidden() const override;
    bool notificationAreaAvailable() const override;
    bool addNotificationIcon() override;
    void removeNotificationIcon() override;
    void hideWindow() override;
    void keepWithoutNotificationArea() override;
    void restoreWindow() override;
    void closeWindow() override;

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
    /// The picture as an image the screen can take, the same image for the same picture.
    QImage imageOf(const SharedPicture& picture) const;

    FormSeams seams_;

public:
    /// The window's behaviour; made after the seams it starts from.
    TscrForm form;

private:
    bool positioned_ = false;
    bool inCloseEvent_ = false;
    /// The text-mode labels are measured, for their font, when text mode first shows them.
    bool textLabelsMeasured_ = false;
    ScreenTextPainter screenText_;
    FittedFont clockFont_;
    /// What graph mode last drew over the background, and in which face, valid
    /// while the screen's bitmap is still at `drawnGeneration_`.
    std::vector<DrawnLine> drawnLines_;
    QFont drawnFont_;
    std::uint64_t drawnGeneration_ = 0;
    /// The picture last turned into an image, and that image.
    mutable SharedPicture imagedPicture_;
    mutable QImage pictureImage_;
};

} // namespace corvatine::qt

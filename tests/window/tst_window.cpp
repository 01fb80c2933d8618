// The window as built and as started: its controls, start-up, close, errors and timers.

#include "FormFixture.h"

#include "qt/FontList.h"
#include "qt/Timer.h"
#include "qt/WindowPlacement.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace corvatine;
using namespace corvatine::testing;

class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void controls_data();
    void controls();
    void window();
    void centredFramePlace_data();
    void centredFramePlace();
    void focusOrder();
    void startsInGraphModeWithDefaults();
    void startPictureMissing_data();
    void startPictureMissing();
    void radioHandlerRunsOnlyOnCheck();
    void errorText_data();
    void errorText();
    void messageBoxShowsEachOpenErrorOnce();
    void startErrorBoxIsOverTheWindow();
    void failingTickShowsItsError();
    void timerKeepsScheduleWhenTurnedOnAgain();
    void displayTicksWhileADialogIsOpen();
    void fontList_data();
    void fontList();
    void closeStopsTimersAndReleasesState();
};

namespace {

QWidget* Control(qt::MainWindow& form, const QString& name) {
    const std::map<QString, QWidget*> controls{
        {"Image1", form.Image1},           {"Label1", form.Label1},
        {"Label6", form.Label6},           {"GraphRButton", form.GraphRButton},
        {"Label9", form.Label9},           {"Shape1", form.Shape1},
        {"TXTRButton", form.TXTRButton},   {"BoldCHK", form.BoldCHK},
        {"STOPRButton", form.STOPRButton}, {"FNameCHK", form.FNameCHK},
        {"ComboBox1", form.ComboBox1},     {"XSpinEdit", form.XSpinEdit},
        {"Label7", form.Label7},           {"OpenBackButton", form.OpenBackButton},
        {"YSpinEdit", form.YSpinEdit},     {"Label8", form.Label8},
        {"CLRButton", form.CLRButton}};
    return controls.at(name);
}

QString Caption(QWidget* control) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text();
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text();
    }
    if (auto* box = qobject_cast<QComboBox*>(control)) {
        return box->currentText();
    }
    if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        return QStringLiteral("%1 (%2..%3)")
            .arg(spin->value())
            .arg(spin->minimum())
            .arg(spin->maximum());
    }
    return {};
}

} // namespace

void WindowTest::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    // The start state is that of a window built but whose start-up stopped at the missing
    // start picture, before any mode was chosen.
    QTest::addColumn<QString>("state");

    QTest::newRow("screen") << "Image1" << QRect(0, 0, 176, 132) << ""
                            << "Right-click to choose the readings"
                            << "";
    QTest::newRow("first line") << "Label1" << QRect(10, 6, -1, -1) << ""
                                << "Right-click to choose the readings"
                                << "";
    QTest::newRow("last line") << "Label6" << QRect(10, 106, -1, -1) << ""
                               << "Right-click to choose the readings"
                               << "";
    QTest::newRow("graph") << "GraphRButton" << QRect(8, 144, 89, 17) << "Graph Mode"
                           << ""
                           << "unchecked";
    QTest::newRow("colour caption") << "Label9" << QRect(117, 145, 30, 13) << "Color"
                                    << ""
                                    << "";
    QTest::newRow("swatch") << "Shape1" << QRect(155, 145, 14, 14) << ""
                            << "Select Color"
                            << "";
    QTest::newRow("text") << "TXTRButton" << QRect(8, 168, 89, 17) << "Text Mode"
                          << ""
                          << "unchecked";
    QTest::newRow("bold") << "BoldCHK" << QRect(119, 168, 49, 17) << "Bold"
                          << ""
                          << "checked";
    QTest::newRow("stop") << "STOPRButton" << QRect(8, 192, 65, 17) << "STOP"
                          << ""
                          << "unchecked";
    QTest::newRow("full string") << "FNameCHK" << QRect(87, 192, 81, 17) << "Full String"
                                 << ""
                                 << "checked";
    QTest::newRow("font") << "ComboBox1" << QRect(8, 216, 161, 21) << "Courier"
                          << "Select Font"
                          << "";
    QTest::newRow("x") << "XSpinEdit" << QRect(8, 248, 41, 22) << "0 (0..176)"
                       << ""
                       << "";
    QTest::newRow("x caption") << "Label7" << QRect(56, 252, 9, 13) << "X"
                               << ""
                               << "";
    QTest::newRow("logo") << "OpenBackButton" << QRect(104, 248, 65, 25) << "LOGO"
                          << "Load BackScreen"
                          << "";
    QTest::newRow("y") << "YSpinEdit" << QRect(8, 280, 41, 22) << "0 (0..132)"
                       << ""
                       << "";
    QTest::newRow("y caption") << "Label8" << QRect(56, 284, 9, 13) << "Y"
                               << ""
                               << "";
    QTest::newRow("clear") << "CLRButton" << QRect(104, 280, 65, 25) << "Clear"
                           << ""
                           << "";
}

void WindowTest::controls() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(QString, state);

    FormFixture fixture; // no start picture: start-up ends before choosing a mode
    qt::MainWindow& form = fixture.start();
    QWidget* control = Control(form, name);

    QCOMPARE(control->parentWidget(), &form);
    QCOMPARE(control->pos(), place.topLeft());
    if (place.width() >= 0) {
        QCOMPARE(control->size(), place.size());
    }
    QCOMPARE(Caption(control), caption);
    QCOMPARE(control->toolTip(), hint);
    if (!state.isEmpty()) {
        auto* button = qobject_cast<QAbstractButton*>(control);
        QVERIFY(button);
        QCOMPARE(button->isChecked(), state == "checked");
    }
}

void WindowTest::window() {
    FormFixture fixture;
    fixture.writePicture("back2.jpg", {176, 132}, Qt::darkBlue);
    qt::MainWindow& form = fixture.start();

    QCOMPARE(form.windowTitle(), QStringLiteral("Corvatine"));
    QCOMPARE(form.size(), QSize(176, 315));
    QCOMPARE(form.minimumSize(), form.maximumSize()); // not resizable
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(form.palette().color(QPalette::Window), QColor(160, 160, 164));
    QCOMPARE(form.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(form.font().pixelSize(), 11);
    QVERIFY(form.font().bold());
    QCOMPARE(form.Shape1->brushColor(), QColor(0, 255, 0));
    QCOMPARE(PictureFilters(),
             QStringList({"JPEG Image File (*.jpg)", "JPEG Image File (*.jpeg)"}));
    for (QLabel* label : form.textLabels()) {
        QCOMPARE(label->font().family(), QStringLiteral("Courier"));
        QCOMPARE(label->font().pixelSize(), 21);
        QVERIFY(label->font().bold());
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::white));
        QVERIFY(!label->autoFillBackground());
        QVERIFY(label->text().isEmpty());
    }

    // Checking one mode unchecks the others.
    form.TXTRButton->setChecked(true);
    QVERIFY(!form.GraphRButton->isChecked());
    form.STOPRButton->setChecked(true);
    QVERIFY(!form.TXTRButton->isChecked());

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.x() >= 0 && form.y() >= 0);
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    QVERIFY(qAbs(form.frameGeometry().center().x() - desktop.center().x()) <= 2);
    QVERIFY(qAbs(form.frameGeometry().center().y() - desktop.center().y()) <= 2);
}

void WindowTest::centredFramePlace_data() {
    QTest::addColumn<QRect>("desktop");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("place");
    QTest::newRow("client area alone")
        << QRect(0, 0, 1280, 800) << QSize(176, 315) << QPoint(552, 242);
    QTest::newRow("title bar and borders")
        << QRect(0, 0, 1280, 800) << QSize(180, 338) << QPoint(550, 231);
    QTest::newRow("two monitors side by side")
        << QRect(0, 0, 3840, 1080) << QSize(180, 338) << QPoint(1830, 371);
    QTest::newRow("a monitor left of the first")
        << QRect(-1920, 0, 3840, 1080) << QSize(180, 338) << QPoint(0, 371);
    QTest::newRow("desktop smaller than the window")
        << QRect(0, 0, 160, 240) << QSize(180, 338) << QPoint(0, 0);
}

void WindowTest::centredFramePlace() {
    QFETCH(QRect, desktop);
    QFETCH(QSize, frame);
    QFETCH(QPoint, place);
    QCOMPARE(CentredFramePlace(desktop, frame), place);
}

void WindowTest::focusOrder() {
    FormFixture fixture;
    qt::MainWindow& form = fixture.start();
    const QList<QWidget*> expected{
        form.FNameCHK,   form.BoldCHK,     form.ComboBox1, form.OpenBackButton, form.GraphRButton,
        form.TXTRButton, form.STOPRButton, form.XSpinEdit, form.YSpinEdit,      form.CLRButton};
    QList<QWidget*> seen;
    QWidget* widget = form.FNameCHK;
    for (int step = 0; step < 200 && seen.size() < expected.size(); ++step) {
        if (expected.contains(widget) && !seen.contains(widget)) {
            seen.append(widget);
        }
        widget = widget->nextInFocusChain();
    }
    QCOMPARE(seen, expected);
    for (QWidget* unfocusable : std::initializer_list<QWidget*>{form.Image1, form.Shape1}) {
        QCOMPARE(unfocusable->focusPolicy(), Qt::NoFocus);
    }
}

void WindowTest::startsInGraphModeWithDefaults() {
    FormFixture fixture;
    fixture.writeReadings({{"VTEMP1CPU", "45"}});
    fixture.writePicture("back1.jpg", {176, 132}, QColor(20, 30, 90));
    qt::MainWindow& form = fixture.start();

    QVERIFY2(fixture.errors->shown.isEmpty(), qPrintable(fixture.errors->shown.join('\n')));
    QVERIFY(form.GraphRButton->isChecked());
    QVERIFY(form.Timer2->isEnabled());
    QVERIFY(!form.Timer1->isEnabled());
    QVERIFY(form.Timer3->isEnabled());
    QCOMPARE(form.Timer2->interval(), 1000);
    QCOMPARE(form.Timer3->interval(), 5000);
    // The first tick comes one full interval after the timer was turned on.
    QVERIFY(form.Timer2->remainingTime() > 900);
    QCOMPARE(form.form.GraphMode, std::uint8_t{1});
    QCOMPARE(form.form.TextX, std::uint8_t{0});
    QCOMPARE(form.form.TextY, std::uint8_t{0});
    QCOMPARE(form.XSpinEdit->value(), 0);
    QCOMPARE(form.YSpinEdit->value(), 0);
    QCOMPARE(form.form.TextColor, 0x0000FF00u);
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("Courier"));
    QStringList listed;
    for (int i = 0; i < form.ComboBox1->count(); ++i) {
        listed.append(form.ComboBox1->itemText(i));
    }
    QCOMPARE(listed, FontList(QFontDatabase::families()));
    QCOMPARE(form.form.SensorNames->size(), std::size_t{1});
    QCOMPARE(ImageOf(form.form.Background).size(), QSize(176, 132));
    QCOMPARE(form.Image1->bitmap().pixelColor(88, 66).blue(),
             ImageOf(form.form.Background).pixelColor(88, 66).blue());
}

void WindowTest::startPictureMissing_data() {
    QTest::addColumn<bool>("withReadings");
    QTest::addColumn<QString>("message");
    QTest::newRow("readings: back1") << true << "Cannot open file back1.jpg.";
    QTest::newRow("no readings: back2") << false << "Cannot open file back2.jpg.";
}

void WindowTest::startPictureMissing() {
    QFETCH(bool, withReadings);
    QFETCH(QString, message);
    FormFixture fixture;
    if (withReadings) {
        fixture.writeReadings({{"VTEMP1CPU", "45"}});
    }
    qt::MainWindow& form = fixture.start();

    QCOMPARE(fixture.errors->shown, QStringList{message});
    for (QRadioButton* mode : {form.GraphRButton, form.TXTRButton, form.STOPRButton}) {
        QVERIFY(!mode->isChecked());
    }
    QVERIFY(!form.Timer1->isEnabled());
    QVERIFY(!form.Timer2->isEnabled());
    QVERIFY(form.Timer3->isEnabled());
    QVERIFY(form.Image1->bitmap().isNull());

    // The user can still pick a mode once the picture is there.
    fixture.writePicture(withReadings ? "back1.jpg" : "back2.jpg", {176, 132}, Qt::darkGreen);
    form.TXTRButton->setChecked(true);
    form.GraphRButton->setChecked(true);
    QVERIFY(form.Timer2->isEnabled());
    QCOMPARE(ImageOf(form.form.Background).size(), QSize(176, 132));
}

void WindowTest::radioHandlerRunsOnlyOnCheck() {
    FormFixture fixture;
    fixture.writePicture("back2.jpg", {176, 132}, Qt::darkBlue);
    qt::MainWindow& form = fixture.start();
    QVERIFY(form.GraphRButton->isChecked());

    form.Timer2->setEnabled(false);
    form.GraphRButton->click(); // already checked: its handler would turn Timer2 on
    QVERIFY(!form.Timer2->isEnabled());

    form.STOPRButton->click();
    form.GraphRButton->click();
    QVERIFY(form.Timer2->isEnabled());
}

void WindowTest::errorText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Cannot open file a.jpg"
                            << "Cannot open file a.jpg.";
    QTest::newRow("digit") << "JPEG error #52"
                           << "JPEG error #52.";
    QTest::newRow("quote") << "Invalid data type for 'VX'"
                           << "Invalid data type for 'VX'";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("bang") << "Oops!"
                          << "Oops!";
    QTest::newRow("slash sorts after") << "Unable to write to /"
                                       << "Unable to write to /.";
    QTest::newRow("closing bracket") << "Picture too large (x)"
                                     << "Picture too large (x)";
    QTest::newRow("empty") << ""
                           << "";
}

void WindowTest::errorText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBoxText(message), shown);
}

void WindowTest::messageBoxShowsEachOpenErrorOnce() {
    FormFixture fixture;
    fixture.errors = nullptr; // the window's own message boxes
    fixture.writeHive("Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_CURRENT_USER\\Software\\Lavalys\\EVEREST\\SensorValues]\r\n"
                      "\"VTEMP\"=dword:0000002d\r\n");
    fixture.writePicture("back1.jpg", {176, 132}, Qt::darkBlue);
    qt::MainWindow& form = fixture.start();
    auto openBoxes = [&form] { return form.findChildren<QMessageBox*>().size(); };

    // A tick that fails every second while its box waits for the user.
    emit form.Timer2->timeout();
    emit form.Timer2->timeout();
    QCOMPARE(openBoxes(), 1);
    auto* box = form.findChild<QMessageBox*>();
    QCOMPARE(box->windowTitle(), QApplication::applicationDisplayName());
    QCOMPARE(box->text(), QStringLiteral("Invalid data type for 'VTEMP'"));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->standardButtons(), QMessageBox::Ok);

    fixture.dialogs->pictureAnswer = fixture.path(QStringLiteral("x.jpg"));
    form.OpenBackButton->click();
    QCOMPARE(openBoxes(), 2);

    box->button(QMessageBox::Ok)->click();
    QTRY_COMPARE(openBoxes(), 1);
    emit form.Timer2->timeout();
    QCOMPARE(openBoxes(), 2);
}

void WindowTest::startErrorBoxIsOverTheWindow() {
    FormFixture fixture;
    fixture.errors = nullptr;               // the window's own message boxes
    qt::MainWindow& form = fixture.start(); // no start picture
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = form.findChild<QMessageBox*>()) && box->isVisible());
    QCOMPARE(box->text(), QStringLiteral("Cannot open file back2.jpg."));
    QVERIFY2(form.frameGeometry().contains(box->frameGeometry().center()),
             qPrintable(QStringLiteral("box at %1,%2, window at %3,%4")
                            .arg(box->x())
                            .arg(box->y())
                            .arg(form.x())
                            .arg(form.y())));
    // It holds up the window alone: the notification icon, a window of its own, goes on.
    QCOMPARE(box->windowModality(), Qt::WindowModal);
}

void WindowTest::failingTickShowsItsError() {
    FormFixture fixture;
    fixture.writeHive("Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_CURRENT_USER\\Software\\Lavalys\\EVEREST\\SensorValues]\r\n"
                      "\"VTEMP1CPU\"=dword:0000002d\r\n");
    fixture.writePicture("back1.jpg", {176, 132}, Qt::darkBlue);
    qt::MainWindow& form = fixture.start();
    QVERIFY(fixture.errors->shown.isEmpty());

    emit form.Timer2->timeout();
    emit form.Timer2->timeout();
    QCOMPARE(fixture.errors->shown, QStringList({"Invalid data type for 'VTEMP1CPU'",
                                                 "Invalid data type for 'VTEMP1CPU'"}));
    QVERIFY(form.Timer2->isEnabled()); // the timer goes on after a failed tick
}

void WindowTest::timerKeepsScheduleWhenTurnedOnAgain() {
    Timer timer(1000);
    QSignalSpy ticks(&timer, &Timer::timeout);
    timer.setEnabled(true);
    QVERIFY(timer.remainingTime() > 900);
    QTest::qWait(400);
    timer.setEnabled(true);
    QVERIFY2(timer.remainingTime() < 800, qPrintable(QString::number(timer.remainingTime())));
    QCOMPARE(ticks.count(), 0);
    QVERIFY(ticks.wait(2000));
    timer.setEnabled(false);
    QVERIFY(!timer.isEnabled());
    timer.setEnabled(true);
    QVERIFY(timer.remainingTime() > 900);
}

namespace {

/// A colour dialog that stays open, as a user who takes their time would leave it.
class SlowColourDialog : public ScriptedDialogs {
public:
    std::optional<QColor> chooseColor(QWidget*, const QColor&) override {
        QEventLoop openDialog;
        QTimer::singleShot(2300, &openDialog, &QEventLoop::quit);
        openDialog.exec();
        return std::nullopt;
    }
};

} // namespace

void WindowTest::displayTicksWhileADialogIsOpen() {
    FormFixture fixture;
    fixture.dialogs = std::make_shared<SlowColourDialog>();
    fixture.writePicture("back2.jpg", {176, 132}, Qt::darkBlue);
    qt::MainWindow& form = fixture.start();
    form.form.Frame.fill(0);
    QSignalSpy ticks(form.Timer2, &Timer::timeout);

    QTest::mouseClick(form.Shape1, Qt::LeftButton);

    QVERIFY(ticks.count() >= 2);
    QVERIFY(form.form.Frame != ScreenFrame{}); // the ticks painted the clock
}

void WindowTest::fontList_data() {
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("sorted without case")
        << QStringList{"courier", "Arial", "DejaVu Sans"}
        << QStringList{"Arial", "courier", "Default", "DejaVu Sans"};
    QTest::newRow("consecutive equal names once")
        << QStringList{"Zeta", "Zeta", "Alpha", "Zeta"}
        << QStringList{"Alpha", "Default", "Zeta", "Zeta"};
    QTest::newRow("families before Default")
        << QStringList{"Nimbus Mono PS", "C059", "Bitstream Charter"}
        << QStringList{"Bitstream Charter", "C059", "Default", "Nimbus Mono PS"};
    QTest::newRow("none installed") << QStringList{} << QStringList{"Default"};
    QTest::newRow("a family of two foundries once, by its own name")
        << QStringList{"Arial", "C059 [UKWN]", "C059 [urw]", "Noto [Sans] Mono"}
        << QStringList{"Arial", "C059", "Default", "Noto [Sans] Mono"};
}

void WindowTest::fontList() {
    QFETCH(QStringList, installed);
    QFETCH(QStringList, listed);
    QCOMPARE(FontList(installed), listed);
}

void WindowTest::closeStopsTimersAndReleasesState() {
    FormFixture fixture;
    fixture.writePicture("back2.jpg", {176, 132}, Qt::darkBlue);
    qt::MainWindow& form = fixture.start();
    QSignalSpy closed(&form, &qt::MainWindow::closed);
    QVERIFY(form.close());
    QCOMPARE(closed.count(), 1);
    QVERIFY(!form.Timer1->isEnabled());
    QVERIFY(!form.Timer2->isEnabled());
    QVERIFY(!form.form.Background);
    QVERIFY(!form.form.SensorKey);
    QVERIFY(!form.form.SensorNames);
    QVERIFY(!form.form.SensorLines);
}

QTEST_MAIN(WindowTest)
#include "tst_window.moc"

// The window's choices through the settings file: shown at start, written at close.

#include "FormFixture.h"

#include "qt/PathText.h"
#include "sensors/LiveSensors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStringConverter>
#include <QTest>

#include <filesystem>

#include <sys/stat.h>

using namespace corvatine;
using namespace corvatine::testing;

namespace {

QString Controls(qt::MainWindow& form) {
    const QString mode = form.GraphRButton->isChecked() ? "graph"
                         : form.TXTRButton->isChecked() ? "text"
                                                        : "none";
    return QStringLiteral("%1 x%2 y%3 font=%4 bold=%5 full=%6 colour=%7")
        .arg(mode)
        .arg(form.XSpinEdit->value())
        .arg(form.YSpinEdit->value())
        .arg(form.ComboBox1->currentText())
        .arg(form.BoldCHK->isChecked())
        .arg(form.FNameCHK->isChecked())
        .arg(form.Shape1->brushColor().name());
}

QStringList KeyLines(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty()) {
            lines.append(text);
        }
    }
    return lines;
}

} // namespace

class SavedSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void startShowsTheFile_data();
    void startShowsTheFile();
    void roundTripThroughTheControls();
    void closeWritesInTheFilesOwnEncoding_data();
    void closeWritesInTheFilesOwnEncoding();
    void failedSaveIsShownOnceThenTheWindowCloses();
    void unreadableStartFile_data();
    void unreadableStartFile();
    void sensorsConfigErrorsShownOnce();
    void picturePathsThatAreNoIniText_data();
    void picturePathsThatAreNoIniText();
};

void SavedSettingsTest::startShowsTheFile_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("controls");
    QTest::addColumn<int>("textX");
    QTest::newRow("no file") << QByteArray()
                             << "graph x0 y0 font=Courier bold=1 full=1 colour=#00ff00" << 0;
    QTest::newRow("position past the boxes")
        << QByteArray("[GRAPH]\nXPosition=200\nYPosition=300\n")
        << "graph x176 y44 font=Courier bold=1 full=1 colour=#00ff00" << 176;
    QTest::newRow("low byte of 300")
        << QByteArray("[GRAPH]\nXPosition=300\n")
        << "graph x44 y0 font=Courier bold=1 full=1 colour=#00ff00" << 44;
    QTest::newRow("text mode, plain, short lines, red")
        << QByteArray("[GRAPH]\nmode=0\n[FONT]\nfont=DejaVu Sans\nstyle=\ncolor=0xFF\nFullStr=0\n")
        << "text x0 y0 font=DejaVu Sans bold=0 full=0 colour=#ff0000" << 0;
    QTest::newRow("UTF-16BE with its mark")
        << QByteArray(QStringEncoder(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom)
                          .encode(u"[GRAPH]\r\nXPosition=21\r\n"))
        << "graph x21 y0 font=Courier bold=1 full=1 colour=#00ff00" << 21;
    QTest::newRow("UTF-16LE without a mark")
        << QByteArray(
               QStringEncoder(QStringEncoder::Utf16LE).encode(u"[GRAPH]\r\nXPosition=21\r\n"))
        << "graph x21 y0 font=Courier bold=1 full=1 colour=#00ff00" << 21;
    QTest::newRow("bare CR line ends")
        << QByteArray("[GRAPH]\rXPosition=21\r; keep me\r")
        << "graph x21 y0 font=Courier bold=1 full=1 colour=#00ff00" << 21;
    QTest::newRow("mode written as a word is graph mode")
        << QByteArray("[graph]\nMODE=true\n[font]\nstyle=anything\ncolor=255\n")
        << "graph x0 y0 font=Courier bold=1 full=1 colour=#ff0000" << 0;
}

void SavedSettingsTest::startShowsTheFile() {
    QFETCH(QByteArray, file);
    QFETCH(QString, controls);
    QFETCH(int, textX);
    FormFixture fixture;
    if (!file.isEmpty()) {
        fixture.writeSettings(file);
    }
    fixture.writeReadings({{"VTEMP1CPU", "45"}});
    fixture.writePicture("back1.jpg", {176, 132}, QColor(0, 0, 255));
    qt::MainWindow& form = fixture.start();

    QVERIFY(fixture.errors->shown.isEmpty());
    QCOMPARE(Controls(form), controls);
    QCOMPARE(int(form.form.TextX), textX);
    if (form.TXTRButton->isChecked()) {
        // Starting in text mode blacks out the picture just loaded.
        QVERIFY(form.Timer1->isEnabled());
        QCOMPARE(form.form.GraphMode, std::uint8_t{0});
        QCOMPARE(form.Image1->bitmap().pixelColor(88, 66), QColor(Qt::black));
    }
}

void SavedSettingsTest::roundTripThroughTheControls() {
    QString picture;
    {
        FormFixture fixture;
        fixture.writeReadings({{"VTEMP1CPU", "45"}});
        fixture.writePicture("back1.jpg", {176, 132}, QColor(0, 0, 255));
        fixture.writePicture("mine.jpg", {176, 132}, QColor(0, 255, 255));
        picture = fixture.path("mine.jpg");
        qt::MainWindow& form = fixture.start();

        fixture.dialogs->pictureAnswer = picture;
        form.OpenBackButton->click();
        fixture.dialogs->colorAnswer = QColor(0x12, 0x34, 0x56);
        QTest::mouseClick(form.Shape1, Qt::LeftButton);
        form.BoldCHK->setChecked(false);
        form.FNameCHK->setChecked(false);
        form.ComboBox1->addItem("Quuxian Serif"); // a family of its own: none need be installed
        const int item = form.ComboBox1->findText("Quuxian Serif");
        QVERIFY(item > 0);
        form.ComboBox1->setCurrentIndex(item);
        emit form.ComboBox1->activated(item);
        form.XSpinEdit->setValue(33);
        form.YSpinEdit->setValue(77);
        form.TXTRButton->click();
        form.STOPRButton->click(); // STOP keeps the mode last entered
        QVERIFY(form.close());
        QVERIFY(fixture.errors->shown.isEmpty());

        QCOMPARE(KeyLines(fixture.path("settings.ini")),
                 QStringList({"[GRAPH]", "logo1=" + picture, "logo2=back2.jpg", "mode=0",
                              "XPosition=33", "YPosition=77", "[FONT]", "font=Quuxian Serif",
                              "style=", "color=5649426", "FullStr=0"}));

        fixture.form.reset();
        qt::MainWindow& again = fixture.start();
        QVERIFY(fixture.errors->shown.isEmpty());
        QCOMPARE(Controls(again),
                 QStringLiteral("text x33 y77 font=Quuxian Serif bold=0 full=0 colour=#123456"));
        QCOMPARE(again.form.Logo1Path, PathBytesFromText(picture));
        QCOMPARE(again.form.FontName, std::string("Quuxian Serif"));
    }
}

void SavedSettingsTest::closeWritesInTheFilesOwnEncoding_data() {
    QTest::addColumn<int>("encoding");
    QTest::addColumn<bool>("byteOrderMark");
    QTest::addColumn<QString>("lineEnd");
    QTest::newRow("UTF-16BE with its mark") << int(QStringConverter::Utf16BE) << true << "\r\n";
    QTest::newRow("UTF-16LE without a mark") << int(QStringConverter::Utf16LE) << false << "\r\n";
    QTest::newRow("UTF-8, bare CR line ends") << int(QStringConverter::Utf8) << false << "\r";
}

void SavedSettingsTest::closeWritesInTheFilesOwnEncoding() {
    QFETCH(int, encoding);
    QFETCH(bool, byteOrderMark);
    QFETCH(QString, lineEnd);
    const auto converter = static_cast<QStringConverter::Encoding>(encoding);
    const auto flags =
        byteOrderMark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default;
    const QString before = QStringList{"[GRAPH]", "XPosition=21", "; keep me", ""}.join(lineEnd);
    FormFixture fixture;
    fixture.writePicture("back2.jpg", {176, 132}, QColor(0, 0, 255));
    fixture.writeSettings(QStringEncoder(converter, flags).encode(before));
    qt::MainWindow& form = fixture.start();
    form.TXTRButton->click();
    QVERIFY(form.close());
    QCOMPARE(fixture.errors->shown, QStringList());

    QFile file(fixture.path("settings.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString expected = QStringList{"[GRAPH]",         "XPosition=21",
                                         "; keep me",       "logo1=back1.jpg",
                                         "logo2=back2.jpg", "mode=0",
                                         "YPosition=0",     "",
                                         "[FONT]",          "font=Courier",
                                         "style=fsBold",    "color=65280",
                                         "FullStr=1",       ""}
                                 .join(lineEnd);
    QCOMPARE(bytes, QByteArray(QStringEncoder(converter, flags).encode(expected)));
}

void SavedSettingsTest::failedSaveIsShownOnceThenTheWindowCloses() {
    FormFixture fixture;
    fixture.writePicture("back2.jpg", {176, 132}, QColor(0, 0, 255));
    fixture.writeSettings("[GRAPH]\nlogo1=kept.jpg\n");
    const QString ini = fixture.path("settings.ini");
    QVERIFY(::chmod(ini.toLocal8Bit().constData(), 0444) == 0);
    qt::MainWindow& form = fixture.start();
    form.show();
    QSignalSpy closed(&form, &qt::MainWindow::closed);

    // The user is told, and then the window closes: kept open, it would save nothing.
    QVERIFY(!form.close());
    QCOMPARE(fixture.errors->shown, QStringList{"Unable to write to " + ini + "."});
    QVERIFY(!form.Timer1->isEnabled());
    QVERIFY(!form.Timer2->isEnabled());
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(!form.isVisible());
    QCOMPARE(fixture.errors->shown.size(), 1);
    QCOMPARE(KeyLines(ini), QStringList({"[GRAPH]", "logo1=kept.jpg"}));
    QVERIFY(!form.form.SensorKey && !form.form.SensorNames && !form.form.SensorLines &&
            !form.form.Background);
}

void SavedSettingsTest::unreadableStartFile_data() {
    QTest::addColumn<bool>("writtenIsRead");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("writtenKeys");
    // The file read at start fails with an I/O error, for root as for anyone.
    QTest::newRow("the file the close writes: left alone")
        << true << "Unable to read /proc/self/mem; the settings of this run will not be saved."
        << 0;
    QTest::newRow("an administrator's: the user's own file is made")
        << false << "Unable to read /proc/self/mem." << 9;
}

void SavedSettingsTest::unreadableStartFile() {
    QFETCH(bool, writtenIsRead);
    QFETCH(QString, error);
    QFETCH(int, writtenKeys);
    FormFixture fixture;
    fixture.writePicture("back2.jpg", {176, 132}, QColor(0, 0, 255));
    const QString users = fixture.path("users.ini");
    FormSeams seams = fixture.seams();
    seams.sources.settingsFile = "/proc/self/mem";
    if (!writtenIsRead) {
        seams.sources.savedSettingsFile = users.toStdString();
    }
    fixture.form = std::make_unique<qt::MainWindow>(seams);
    qt::MainWindow& form = *fixture.form;
    QCOMPARE(fixture.errors->shown, QStringList{error});
    QCOMPARE(Controls(form),
             QStringLiteral("graph x0 y0 font=Courier bold=1 full=1 colour=#00ff00"));

    QVERIFY(form.close());
    QCOMPARE(fixture.errors->shown.size(), 1);
    QCOMPARE(KeyLines(users).filter("=").size(), writtenKeys);
}

// The errors libsensors found in the sensors configuration, told by the source at start:
// one box naming them all, and the readings go on.
void SavedSettingsTest::sensorsConfigErrorsShownOnce() {
    FormFixture fixture;
    fixture.writePicture("back1.jpg", {176, 132}, QColor(0, 0, 255));
    const std::string message = SensorsConfigErrorsMessage(
        {"/etc/sensors.d/board.conf, line 4: syntax error; that line is left out",
         "/home/u/.config/corvatine/sensors.conf, line 1: Invalid keyword; that line is left out"});
    FormSeams seams = fixture.seams();
    seams.sources.openRegistry = [message] {
        return OpenLiveSensorRegistry(std::vector<std::string>{"STIME"}, [](const std::string&) {},
                                      nullptr, {message});
    };
    fixture.form = std::make_unique<qt::MainWindow>(seams);
    qt::MainWindow& form = *fixture.form;
    QCOMPARE(fixture.errors->shown,
             QStringList{"The sensors configuration has errors:\n"
                         "/etc/sensors.d/board.conf, line 4: syntax error; that line is left "
                         "out\n/home/u/.config/corvatine/sensors.conf, line 1: Invalid keyword; "
                         "that line is left out."});
    QVERIFY(form.form.SensorNames);
    QCOMPARE(form.form.SensorNames->size(), 2u);
    QTest::qWait(1200);
    QCOMPARE(fixture.errors->shown.size(), 1);
}

void SavedSettingsTest::picturePathsThatAreNoIniText_data() {
    QTest::addColumn<QByteArray>("pictureName");
    QTest::addColumn<bool>("pickedWithLogo");
    QTest::addColumn<QByteArray>("savedLogo1");

    QTest::newRow("not UTF-8, named by the file: opened and kept byte for byte")
        << QByteArray("caf\xE9.jpg") << false << QByteArray("logo1=caf\xE9.jpg\n");
    QTest::newRow("line break, picked with LOGO: shown, and the file keeps its own")
        << QByteArray("line\nbreak.jpg") << true << QByteArray("logo1=kept.jpg\n");
}

void SavedSettingsTest::picturePathsThatAreNoIniText() {
    QFETCH(QByteArray, pictureName);
    QFETCH(bool, pickedWithLogo);
    QFETCH(QByteArray, savedLogo1);
    FormFixture fixture;
    fixture.writeReadings({{"VTEMP1CPU", "45"}});
    fixture.writePicture("kept.jpg", {176, 132}, QColor(255, 0, 0));
    fixture.writePicture("picture.jpg", {176, 132}, QColor(0, 0, 255));
    const std::filesystem::path directory = fixture.path(QString()).toStdString();
    std::filesystem::rename(directory / "picture.jpg", directory / pictureName.toStdString());
    fixture.writeSettings(pickedWithLogo ? QByteArray("[GRAPH]\nlogo1=kept.jpg\n")
                                         : "[GRAPH]\nlogo1=" + pictureName + "\n");
    qt::MainWindow& form = fixture.start();
    if (pickedWithLogo) {
        fixture.dialogs->pictureAnswer =
            PathTextFromBytes((directory / pictureName.toStdString()).string());
        form.OpenBackButton->click();
    }

    QCOMPARE(fixture.errors->shown, QStringList());
    const QColor shown = form.Image1->bitmap().pixelColor(170, 128);
    QVERIFY2(shown.blue() > 200 && shown.red() < 60, qPrintable(shown.name()));
    QVERIFY(form.close());
    QCOMPARE(fixture.errors->shown, QStringList());
    QFile saved(fixture.path(QStringLiteral("settings.ini")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    QVERIFY2(bytes.startsWith("[GRAPH]\n" + savedLogo1 + "logo2=back2.jpg\nmode=1\n"),
             bytes.constData());
    QVERIFY(bytes.endsWith("FullStr=1\n"));
}

QTEST_MAIN(SavedSettingsTest)
#include "tst_saved_settings.moc"

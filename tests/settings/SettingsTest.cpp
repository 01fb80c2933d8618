#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include "TestFiles.h"
#include "settings/Settings.h"

using namespace corvatine;
using namespace corvatine::testing;

namespace corvatine {
// Lets QCOMPARE show both sides when two Settings differ.
char* toString(const Settings& settings) {
    const QString text =
        QStringLiteral("logo1=\"%1\" logo2=\"%2\" graphMode=%3 textX=%4 textY=%5 font=\"%6\" "
                       "bold=%7 textColor=0x%8 fullString=%9")
            .arg(QString::fromStdString(settings.logo1), QString::fromStdString(settings.logo2))
            .arg(settings.graphMode)
            .arg(settings.textX)
            .arg(settings.textY)
            .arg(QString::fromStdString(settings.fontName))
            .arg(settings.bold)
            .arg(settings.textColor, 8, 16, QLatin1Char('0'))
            .arg(settings.fullString);
    return QTest::toString(text);
}
} // namespace corvatine

Q_DECLARE_METATYPE(corvatine::Settings)

namespace {

#ifdef _WIN32
constexpr std::string_view kNewFileLineEnding = "\r\n";
#else
constexpr std::string_view kNewFileLineEnding = "\n";
#endif

QByteArray WithNewFileLineEndings(QByteArray text) {
    return text.replace("\n", Bytes(kNewFileLineEnding));
}

Settings DefaultsWith(const std::function<void(Settings&)>& change) {
    Settings settings;
    change(settings);
    return settings;
}

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadGivesDefaultsWithoutUsableFile_data();
    void loadGivesDefaultsWithoutUsableFile();
    void loads_data();
    void loads();
    void saveCreatesFileWithBothSections();
    void savedSettingsLoadBack();
    void saveOverHandEditedFileKeepsItsOtherLines();
    void saveStopsAtFirstRefusedWrite();
    void settingsFileLiesBesideExecutable();

private:
    std::unique_ptr<QTemporaryDir> directory_;
    std::filesystem::path iniFile_;
};

void SettingsTest::init() {
    directory_ = std::make_unique<QTemporaryDir>();
    QVERIFY(directory_->isValid());
    iniFile_ = ToPath(directory_->path()) / "settings.ini";
}

void SettingsTest::cleanup() { directory_.reset(); }

void SettingsTest::loadGivesDefaultsWithoutUsableFile_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("missing file") << false << QByteArray();
    QTest::newRow("empty file") << true << QByteArray();
    QTest::newRow("binary garbage") << true << BinaryGarbage(16 * 1024);
    QTest::newRow("other sections only")
        << true << QByteArray("[Graphs]\nmode=0\n[FONTS]\nfont=Arial\nstyle=\n");
}

void SettingsTest::loadGivesDefaultsWithoutUsableFile() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    if (exists)
        WriteBytes(iniFile_, content);
    QCOMPARE(LoadSettings(iniFile_), Settings{});
}

void SettingsTest::loads_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Settings>("expected");

    QTest::newRow("style present but empty clears bold")
        << QByteArray("[FONT]\nstyle=\n") << DefaultsWith([](Settings& s) { s.bold = false; });
    QTest::newRow("style of blanks counts as empty")
        << QByteArray("[FONT]\nstyle=  \n") << DefaultsWith([](Settings& s) { s.bold = false; });
    QTest::newRow("style of another value keeps bold")
        << QByteArray("[FONT]\nstyle=fsItalic\n") << Settings{};
    QTest::newRow("mode 0 is text mode")
        << QByteArray("[GRAPH]\nmode=0\n") << DefaultsWith([](Settings& s) { s.graphMode = 0; });
    QTest::newRow("mode $0 is text mode")
        << QByteArray("[GRAPH]\nmode=$0\n") << DefaultsWith([](Settings& s) { s.graphMode = 0; });
    QTest::newRow("mode 2 is graph mode") << QByteArray("[GRAPH]\nmode=2\n") << Settings{};
    QTest::newRow("mode $1 is graph mode") << QByteArray("[GRAPH]\nmode=$1\n") << Settings{};
    QTest::newRow("mode true is no integer: graph mode")
        << QByteArray("[GRAPH]\nmode=true\n") << Settings{};
    QTest::newRow("XPosition 300 keeps its low byte")
        << QByteArray("[GRAPH]\nXPosition=300\n")
        << DefaultsWith([](Settings& s) { s.textX = 44; });
    QTest::newRow("XPosition 200") << QByteArray("[GRAPH]\nXPosition=200\n")
                                   << DefaultsWith([](Settings& s) { s.textX = 200; });
    QTest::newRow("YPosition -1 keeps its low byte")
        << QByteArray("[GRAPH]\nYPosition=-1\n")
        << DefaultsWith([](Settings& s) { s.textY = 255; });
    QTest::newRow("YPosition in hex") << QByteArray("[GRAPH]\nYPosition=$10\n")
                                      << DefaultsWith([](Settings& s) { s.textY = 16; });
    QTest::newRow("color 255 is pure red") << QByteArray("[FONT]\ncolor=255\n")
                                           << DefaultsWith([](Settings& s) { s.textColor = 255; });
    QTest::newRow("color 0xFF is pure red") << QByteArray("[FONT]\ncolor=0xFF\n")
                                            << DefaultsWith([](Settings& s) { s.textColor = 255; });
    QTest::newRow("color -1 sets every bit")
        << QByteArray("[FONT]\ncolor=-1\n")
        << DefaultsWith([](Settings& s) { s.textColor = 0xFFFFFFFF; });
    QTest::newRow("color that is no integer keeps the default")
        << QByteArray("[FONT]\ncolor=red\n") << Settings{};
    QTest::newRow("FullStr 0") << QByteArray("[FONT]\nFullStr=0\n")
                               << DefaultsWith([](Settings& s) { s.fullString = false; });
    QTest::newRow("FullStr that is no integer keeps the default")
        << QByteArray("[FONT]\nFullStr=no\n") << Settings{};
    QTest::newRow("empty logo is an empty path")
        << QByteArray("[GRAPH]\nlogo1=\n") << DefaultsWith([](Settings& s) { s.logo1.clear(); });
    QTest::newRow("quoted font name")
        << QByteArray("[FONT]\nfont=\"Courier New\"\n")
        << DefaultsWith([](Settings& s) { s.fontName = "Courier New"; });
    QTest::newRow("names match without case")
        << QByteArray("[graph]\nMODE=0\nxposition=5\n[font]\nFONT=Arial\n")
        << DefaultsWith([](Settings& s) {
               s.graphMode = 0;
               s.textX = 5;
               s.fontName = "Arial";
           });
    QTest::newRow("keys count in their own section only")
        << QByteArray("[FONT]\nmode=0\nlogo1=x.jpg\n[GRAPH]\nfont=Arial\ncolor=1\n") << Settings{};
}

void SettingsTest::loads() {
    QFETCH(QByteArray, content);
    QFETCH(Settings, expected);
    WriteBytes(iniFile_, content);
    QCOMPARE(LoadSettings(iniFile_), expected);
}

void SettingsTest::saveCreatesFileWithBothSections() {
    SaveSettings(iniFile_, Settings{});
    QCOMPARE(ReadBytes(iniFile_), WithNewFileLineEndings("[GRAPH]\n"
                                                         "logo1=back1.jpg\n"
                                                         "logo2=back2.jpg\n"
                                                         "mode=1\n"
                                                         "XPosition=0\n"
                                                         "YPosition=0\n"
                                                         "\n"
                                                         "[FONT]\n"
                                                         "font=Courier\n"
                                                         "style=fsBold\n"
                                                         "color=65280\n"
                                                         "FullStr=1\n"));
}

void SettingsTest::savedSettingsLoadBack() {
    Settings settings;
    settings.logo1 = "/home/anna/Bilder/\xD1\x84\xD0\xBE\xD0\xBD 1.jpg";
    settings.logo2 = "";
    settings.graphMode = 0;
    settings.textX = 176;
    settings.textY = 255;
    settings.fontName = "DejaVu Sans Mono";
    settings.bold = false;
    settings.textColor = 0xFFFFFFFF;
    settings.fullString = false;

    SaveSettings(iniFile_, settings);
    const QByteArray saved = ReadBytes(iniFile_);
    QCOMPARE(saved,
             WithNewFileLineEndings("[GRAPH]\n"
                                    "logo1=/home/anna/Bilder/\xD1\x84\xD0\xBE\xD0\xBD 1.jpg\n"
                                    "logo2=\n"
                                    "mode=0\n"
                                    "XPosition=176\n"
                                    "YPosition=255\n"
                                    "\n"
                                    "[FONT]\n"
                                    "font=DejaVu Sans Mono\n"
                                    "style=\n"
                                    "color=-1\n"
                                    "FullStr=0\n"));
    QCOMPARE(LoadSettings(iniFile_), settings);

    // Saving again rewrites each key where it stands: the file does not change.
    SaveSettings(iniFile_, settings);
    QCOMPARE(ReadBytes(iniFile_), saved);
}

void SettingsTest::saveOverHandEditedFileKeepsItsOtherLines() {
    const QString fixtures = QStringLiteral(CORVATINE_TEST_DATA "/ini/");
    std::filesystem::copy_file(ToPath(fixtures + "edited-by-hand.ini"), iniFile_);

    Settings settings = LoadSettings(iniFile_);
    QCOMPARE(settings, DefaultsWith([](Settings& s) {
                 s.logo1 = "/home/anna/Pictures/my back.jpg";
                 s.graphMode = 0;
                 s.textX = 44;
                 s.textY = 16;
                 s.fontName = "Lucida Console";
                 s.bold = false;
                 s.textColor = 255;
                 s.fullString = false;
             }));

    settings.graphMode = 1;
    settings.bold = true;
    settings.textColor = 0x00FF0000;
    SaveSettings(iniFile_, settings);
    QCOMPARE(ReadBytes(iniFile_), ReadBytes(ToPath(fixtures + "edited-by-hand.saved.ini")));
}

void SettingsTest::saveStopsAtFirstRefusedWrite() {
#ifdef _WIN32
    QSKIP("file size limits are a POSIX facility");
#else
    const QByteArray before = "[GRAPH]\n"
                              "logo1=a.jpg\n"
                              "logo2=c.jpg\n"
                              "mode=1\n"
                              "XPosition=10\n"
                              "YPosition=20\n"
                              "[FONT]\n"
                              "font=A\n"
                              "style=fsBold\n"
                              "color=65280\n"
                              "FullStr=1\n";
    WriteBytes(iniFile_, before);
    // The first five keys keep their lengths, the font grows and the keys after it
    // shrink: under a limit of the file's size only the font's write fails, so a save
    // that went on past it would change the style line.
    Settings settings;
    settings.logo1 = "b.jpg";
    settings.logo2 = "d.jpg";
    settings.graphMode = 0;
    settings.textX = 11;
    settings.textY = 21;
    settings.fontName = "A font name longer than the old one";
    settings.bold = false;
    settings.textColor = 255;
    settings.fullString = false;

    QString message;
    {
        const FileSizeLimit limit(static_cast<rlim_t>(before.size()));
        try {
            SaveSettings(iniFile_, settings);
        } catch (const SettingsError& error) {
            message = QString::fromUtf8(error.what());
        }
    }
    QCOMPARE(message, "Unable to write to " + QString::fromStdU16String(iniFile_.u16string()));
    QCOMPARE(ReadBytes(iniFile_), QByteArray("[GRAPH]\n"
                                             "logo1=b.jpg\n"
                                             "logo2=d.jpg\n"
                                             "mode=0\n"
                                             "XPosition=11\n"
                                             "YPosition=21\n"
                                             "[FONT]\n"
                                             "font=A\n"
                                             "style=fsBold\n"
                                             "color=65280\n"
                                             "FullStr=1\n"));
#endif
}

void SettingsTest::settingsFileLiesBesideExecutable() {
    const auto expected = ToPath(QCoreApplication::applicationDirPath()) / "settings.ini";
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(ToPath(directory_->path()));
    const auto found = SettingsFilePath();
    std::filesystem::current_path(previous);
    QCOMPARE(QString::fromStdU16String(found.u16string()),
             QString::fromStdU16String(expected.u16string()));
}

QTEST_GUILESS_MAIN(SettingsTest)
#include "SettingsTest.moc"

// A simulated day of each display mode on the offscreen window: a tick a second for
// 86,400 seconds, the readings replaced as their publisher does. Memory must stay flat
// and no file may be left open.

#include "FormFixture.h"

#include <QDir>
#include <QRadioButton>
#include <QTest>

#include <fstream>
#include <string>

#include <unistd.h>

using namespace corvatine;
using namespace corvatine::testing;

namespace {

constexpr int kTicksInADay = 86'400;
/// How often the readings change: EVEREST rewrites its file about once a second, but
/// replacing a file costs far more than a tick, so the day sees one change a minute.
constexpr int kTicksPerReplacement = 60;
constexpr long kAllowedGrowthBytes = 1024 * 1024;
/// Ticks before the first measurement, so that caches filled once are not counted as growth.
constexpr int kWarmUpTicks = 600;

long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long totalPages = 0;
    long residentPages = 0;
    statm >> totalPages >> residentPages;
    return residentPages * ::sysconf(_SC_PAGESIZE);
}

int OpenFileDescriptors() { return int(QDir("/proc/self/fd").entryList(QDir::Files).size()); }

std::vector<Reading> Readings(int minute) {
    std::vector<Reading> readings;
    const char* names[] = {"Value.STIME", "Value.TCPU", "Value.TGPU",
                           "Value.FCPU",  "Value.VCPU", "Value.PCPU"};
    for (int i = 0; i < 6; ++i) {
        readings.emplace_back(QString::fromLatin1(names[i]),
                              QString::number(30 + (minute * 7 + i * 13) % 60) + " °C");
    }
    return readings;
}

} // namespace

class SoakTest : public QObject {
    Q_OBJECT
private slots:
    void aDayOfTicksKeepsMemoryAndFilesFlat_data();
    void aDayOfTicksKeepsMemoryAndFilesFlat();
};

void SoakTest::aDayOfTicksKeepsMemoryAndFilesFlat_data() {
    QTest::addColumn<bool>("graphMode");
    QTest::newRow("graph mode") << true;
    QTest::newRow("text mode") << false;
}

void SoakTest::aDayOfTicksKeepsMemoryAndFilesFlat() {
    QFETCH(bool, graphMode);
    FormFixture fixture;
    fixture.writeReadings(Readings(0));
    fixture.writePicture("back1.jpg", {176, 132}, QColor(20, 40, 100));
    qt::MainWindow& form = fixture.start();
    if (!graphMode) {
        form.TXTRButton->click();
    }
    const auto tick = [&form, graphMode] {
        graphMode ? form.form.Timer2Timer() : form.form.Timer1Timer();
    };

    long residentAtStart = 0;
    int descriptorsAtStart = 0;
    for (int second = 0; second < kTicksInADay; ++second) {
        if (second % kTicksPerReplacement == 0) {
            fixture.writeReadings(Readings(second / kTicksPerReplacement));
        }
        tick();
        if (second == kWarmUpTicks) {
            residentAtStart = ResidentBytes();
            descriptorsAtStart = OpenFileDescriptors();
        }
    }

    QCOMPARE(fixture.errors->shown, QStringList());
    QCOMPARE(OpenFileDescriptors(), descriptorsAtStart);
    const long growth = ResidentBytes() - residentAtStart;
    qInfo("resident %ld bytes after warm-up, growth over the day %ld bytes", residentAtStart,
          growth);
    QVERIFY2(growth <= kAllowedGrowthBytes,
             qPrintable(QStringLiteral("resident memory grew by %1 bytes").arg(growth)));
}

QTEST_MAIN(SoakTest)
#include "tst_soak.moc"

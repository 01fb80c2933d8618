// Whole-process figures of the real program, taken from outside as a user's machine would see
// them: it is started on the X display of $DISPLAY in a scratch directory with one background
// picture and a hive file that is rewritten every second, and this prints the time from its
// start to the first paint of the picture on the display (the median of nine starts), the CPU
// seconds it takes per minute (from /proc/PID/stat) and its resident and proportional memory
// (from /proc/PID/smaps_rollup). READINGS "live" writes no hive file: the program shows the
// machine's own sensors.
//
//     measure_process PROGRAM WIDTHxHEIGHT READINGS|live SECONDS

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QSaveFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

// The screen's corner of the picture is of a colour nothing else on the display has, so its
// arrival on the display is the first paint; the rest holds detail, as a photo does, for the
// decoder to get through.
const QRgb kCornerColour = qRgb(255, 0, 255);

QImage MakePicture(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const unsigned noise =
                (static_cast<unsigned>(x) * 2654435761U) ^ (static_cast<unsigned>(y) * 40503U);
            line[x] = x < 176 && y < 132
                          ? kCornerColour
                          : qRgb(int(noise >> 24), int(noise >> 16) & 0xFF, int(noise >> 8) & 0xFF);
        }
    }
    return picture;
}

bool WriteReadings(const QString& path, int readings, int tick) {
    QString text =
        QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_CURRENT_USER\\Software\\Lavalys\\EVEREST\\SensorValues]\r\n");
    for (int i = 0; i < readings; ++i) {
        text += QStringLiteral("\"Value.S%1\"=\"%2\"\r\n")
                    .arg(i, 3, 10, QLatin1Char('0'))
                    .arg(30 + (i * 7 + tick) % 50);
    }
    QSaveFile file(path); // a new file renamed over the old, as a publisher writes it
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0 && file.commit();
}

// The screen's corner is 176 x 132 = 23232 pixels; most of them is a painted picture.
constexpr int kPainted = 20000;

// Only where the screen's corner shows is looked at: the window centres itself on the display,
// its 176 x 132 screen at the top of its 176 x 315 client area. A small grab keeps the time
// between two looks, and so the error of the first-paint time, to about a millisecond.
int CornerPixelsShown() {
    QScreen* display = QGuiApplication::primaryScreen();
    const QPoint screenTopLeft = display->geometry().center() - QPoint(88, 157);
    constexpr int kSlack = 10;
    const QImage shot = display
                            ->grabWindow(0, screenTopLeft.x() - kSlack, screenTopLeft.y() - kSlack,
                                         176 + 2 * kSlack, 132 + 2 * kSlack)
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb pixel = line[x];
            count += qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) > 200 ? 1 : 0;
        }
    }
    return count;
}

// User plus system time, in seconds.
std::optional<double> CpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return std::nullopt;
    }
    const double ticks = fields[11].toDouble() + fields[12].toDouble(); // utime, stime
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A field of /proc/PID/smaps_rollup, in megabytes.
std::optional<double> MemoryMegabytes(qint64 pid, const QByteArray& field) {
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed().split(' ').constFirst().toDouble() / 1024;
        }
    }
    return std::nullopt;
}

int Fail(const QString& message) {
    std::fprintf(stderr, "measure_process: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 5) {
        return Fail("usage: measure_process PROGRAM WIDTHxHEIGHT READINGS|live SECONDS");
    }
    const QStringList sides = arguments[2].split('x');
    const QSize pictureSize(sides.value(0).toInt(), sides.value(1).toInt());
    // "live": no hive file, so the program reads the machine's own sensors.
    const bool live = arguments[3] == QStringLiteral("live");
    const int readings = live ? 0 : arguments[3].toInt();
    const int seconds = arguments[4].toInt();
    if (pictureSize.isEmpty() || readings < 0 || seconds <= 0) {
        return Fail("bad arguments");
    }

    // A copy of the program in a directory of its own: it reads settings.ini beside itself,
    // and none is there, so it starts with its defaults and shows back1.jpg.
    QTemporaryDir directory;
    const QString program = directory.filePath(QStringLiteral("corvatine"));
    if (!QFile::copy(arguments[1], program)) {
        return Fail("cannot copy " + arguments[1]);
    }
    if (!MakePicture(pictureSize)
             .save(directory.filePath(QStringLiteral("back1.jpg")), "JPEG", 90)) {
        return Fail("cannot write the picture");
    }
    const QString config = directory.filePath(QStringLiteral("config"));
    QDir().mkpath(config + "/corvatine");
    const QString hive = config + "/corvatine/HKEY_CURRENT_USER.reg";
    int tick = 0;
    if (!live && !WriteReadings(hive, readings, tick)) {
        return Fail("cannot write the hive file");
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("HOME"), directory.path());
    // Start-up time varies with what else the machine does: the median of a few starts.
    constexpr int kStarts = 9;
    std::vector<qint64> firstPaints;
    std::unique_ptr<QProcess> process;
    for (int start = 0; start < kStarts; ++start) {
        if (process) {
            process->terminate();
            process->waitForFinished(5000);
            // The window is gone from the display before the next start is timed.
            while (CornerPixelsShown() > 0) {
                QThread::msleep(10);
            }
        }
        process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(directory.path());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer sinceStart;
        sinceStart.start();
        process->start(program, {});
        if (!process->waitForStarted()) {
            return Fail("cannot start " + program);
        }
        while (CornerPixelsShown() < kPainted) {
            if (sinceStart.elapsed() > 20000 || process->state() != QProcess::Running) {
                return Fail("the picture never showed");
            }
        }
        firstPaints.push_back(sinceStart.elapsed());
    }
    std::sort(firstPaints.begin(), firstPaints.end());
    const qint64 firstPaint = firstPaints[kStarts / 2];

    // Start-up is over once the window has gone through its auto-hide at five seconds (with
    // no notification area and no window manager it stays on the display).
    QThread::msleep(6000);
    const qint64 pid = process->processId();
    const std::optional<double> cpuBefore = CpuSeconds(pid);
    QElapsedTimer measuring;
    measuring.start();
    for (int second = 1; second <= seconds; ++second) {
        QThread::msleep(
            static_cast<unsigned long>(std::max<qint64>(0, second * 1000 - measuring.elapsed())));
        if (!live) {
            WriteReadings(hive, readings, ++tick);
        }
    }
    const std::optional<double> cpuAfter = CpuSeconds(pid);
    const double elapsed = static_cast<double>(measuring.elapsed()) / 1000;
    const std::optional<double> rss = MemoryMegabytes(pid, "Rss");
    const std::optional<double> pss = MemoryMegabytes(pid, "Pss");
    const bool stillShown = CornerPixelsShown() > kPainted / 2;
    process->terminate();
    process->waitForFinished(5000);
    if (!cpuBefore || !cpuAfter || !rss || !pss) {
        return Fail("cannot read /proc of the program");
    }

    QTextStream(stdout) << QStringLiteral("%1x%2\t%3\t%4\t%5\t%6\t%7\t%8\n")
                               .arg(pictureSize.width())
                               .arg(pictureSize.height())
                               .arg(live ? QStringLiteral("live") : QString::number(readings))
                               .arg(firstPaint)
                               .arg((*cpuAfter - *cpuBefore) * 60 / elapsed, 0, 'f', 2)
                               .arg(*rss, 0, 'f', 1)
                               .arg(*pss, 0, 'f', 1)
                               .arg(stillShown ? "yes" : "no");
    return 0;
}

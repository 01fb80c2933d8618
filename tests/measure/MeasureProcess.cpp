// Whole-process figures of a program on the X display of $DISPLAY, taken from outside as a
// user's machine would see them: the time from its start to the first paint of the screen's
// corner on the display (the median of nine starts), the CPU seconds it takes per minute
// (from the threads' /proc/PID/task/TID/schedstat) and its resident and private memory (RSS, and
// USS: Private_Clean + Private_Dirty, from /proc/PID/smaps_rollup) at the end, its reading
// process's counted in. The readings change
// every second. With CORVATINE_MEASURE_THREADS set, each thread's CPU as well, on standard error.
//
//     measure_process corvatine PROGRAM CONDITION SECONDS
//     measure_process conky CONDITION SECONDS
//     measure_process bare PROGRAM SECONDS
//
// CONDITION: "hive4" and "hive30", that many readings in a hive file; "hive30-thresholds", the
// 30 with a warning and a critical threshold each amid their values, so their lines change
// colour as they change; "live", the machine's
// own sensors (scripts/measure shows the program a fixture machine under /sys, named by
// $CORVATINE_MEASURE_MACHINE, whose monitors this moves every second); "frame-file", 30
// readings and the screen sent to a frame file; "panel", the same 30 sent to an emulated USB
// panel (protocol A, on a pseudo-terminal of this process); "hidden", the live readings with the
// window hidden in a notification area (trayer). conky shows the same readings, one ${cat} of a
// file per reading, in its own window; it has no hidden state. "bare" is the bare Qt window.

#include "PanelEmulator.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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
#include <map>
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

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path); // a new file renamed over the old, as a publisher writes it
    return file.open(QIODevice::WriteOnly) && file.write(bytes) >= 0 && file.commit();
}

QString ReadingValue(int reading, int tick) {
    return QString::number(30 + (reading * 7 + tick) % 50);
}

/// The hive file with `readings` values, and the same values one file each for conky.
bool WriteReadings(const QString& hive, const QString& valueFiles, int readings, int tick) {
    QString text =
        QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_CURRENT_USER\\Software\\Lavalys\\EVEREST\\SensorValues]\r\n");
    bool written = true;
    for (int i = 0; i < readings; ++i) {
        const QString name = QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'));
        text += QStringLiteral("\"Value.%1\"=\"%2\"\r\n").arg(name, ReadingValue(i, tick));
        written &= WriteFile(valueFiles + '/' + name, ReadingValue(i, tick).toUtf8() + '\n');
    }
    return WriteFile(hive, text.toUtf8()) && written;
}

/// The hardware monitors' input files of the fixture machine at `machine` (what the program
/// sees under /sys), in a stable order; none without one.
QStringList MonitorInputs(const QString& machine) {
    QStringList inputs;
    if (machine.isEmpty()) {
        return inputs;
    }
    QDirIterator files(machine + "/sys/devices", {"*_input"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        inputs.append(files.next());
    }
    inputs.sort();
    return inputs;
}

/// Moves every monitor's value a little, as a second of a running machine does.
void WriteMonitors(const QStringList& inputs, int tick) {
    for (int i = 0; i < inputs.size(); ++i) {
        const bool temperature = inputs[i].contains("temp");
        const int base = temperature ? 40000 : 1200; // millidegrees; RPM or millivolts
        const int step = temperature ? 1000 : 15;
        WriteFile(inputs[i], QByteArray::number(base + step * ((tick + i) % 7)) + '\n');
    }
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

struct ThreadTime {
    QString name;
    double seconds = 0;
};

// The process and the processes it started (the program's reading process), whose work and
// memory count as the program's.
QList<qint64> ProcessAndChildren(qint64 pid) {
    QList<qint64> processes{pid};
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& thread : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(thread + "/children"));
        if (children.open(QIODevice::ReadOnly)) {
            for (const QByteArray& child : children.readAll().split(' ')) {
                if (!child.trimmed().isEmpty()) {
                    processes.append(child.trimmed().toLongLong());
                }
            }
        }
    }
    return processes;
}

// The time each thread of the process and its children has run, in seconds, by process and
// thread id: the first field of its schedstat, in nanoseconds. /proc/PID/stat counts in clock
// ticks of 10 ms, too coarse for a program that takes a few of them a minute.
std::map<QString, ThreadTime> ThreadTimes(qint64 pid) {
    std::map<QString, ThreadTime> times;
    for (const qint64 process : ProcessAndChildren(pid)) {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(process));
        for (const QString& thread : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile schedstat(tasks.filePath(thread + "/schedstat"));
            QFile comm(tasks.filePath(thread + "/comm"));
            if (schedstat.open(QIODevice::ReadOnly) && comm.open(QIODevice::ReadOnly)) {
                times[QString::number(process) + "/" + thread] = {
                    QString::fromUtf8(comm.readAll().trimmed()),
                    schedstat.readAll().split(' ').constFirst().toDouble() / 1e9};
            }
        }
    }
    return times;
}

// The time the process's threads have run, in seconds.
std::optional<double> CpuSeconds(const std::map<QString, ThreadTime>& times) {
    if (times.empty()) {
        return std::nullopt;
    }
    double seconds = 0;
    for (const auto& [thread, time] : times) {
        seconds += time.seconds;
    }
    return seconds;
}

// The sum of fields of /proc/PID/smaps_rollup of the process and its children, in megabytes.
std::optional<double> MemoryMegabytes(qint64 pid, const QList<QByteArray>& fields) {
    double kilobytes = 0;
    for (const qint64 process : ProcessAndChildren(pid)) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(process));
        if (!rollup.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        int found = 0;
        for (const QByteArray& line : rollup.readAll().split('\n')) {
            for (const QByteArray& field : fields) {
                if (line.startsWith(field + ':')) {
                    kilobytes +=
                        line.mid(field.size() + 1).trimmed().split(' ').constFirst().toDouble();
                    ++found;
                }
            }
        }
        if (found != fields.size()) {
            return std::nullopt;
        }
    }
    return kilobytes / 1024;
}

int Fail(const QString& message) {
    std::fprintf(stderr, "measure_process: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir directory;
    // The fixture machine the script shows the program under /sys, when it could.
    const QString machine = qEnvironmentVariable("CORVATINE_MEASURE_MACHINE");
    const QStringList monitorInputs = MonitorInputs(machine);

    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    QStringList arguments = application.arguments();
    arguments.removeFirst();
    const QString kind = arguments.value(0);
    const bool isCorvatine = kind == QLatin1String("corvatine");
    const bool isConky = kind == QLatin1String("conky");
    const bool isBare = kind == QLatin1String("bare");
    if (!(isCorvatine && arguments.size() == 4) && !(isConky && arguments.size() == 3) &&
        !(isBare && arguments.size() == 3)) {
        return Fail("usage: measure_process corvatine PROGRAM CONDITION SECONDS | conky "
                    "CONDITION SECONDS | bare PROGRAM SECONDS");
    }
    const QString condition = isBare ? QStringLiteral("-") : arguments.value(isConky ? 1 : 2);
    const int seconds = arguments.constLast().toInt();
    const QStringList conditions{"hive4", "hive30", "hive30-thresholds", "live", "frame-file",
                                 "panel", "hidden"};
    if ((!isBare && !conditions.contains(condition)) || seconds <= 0) {
        return Fail("bad arguments");
    }
    const bool live = condition == QLatin1String("live") || condition == QLatin1String("hidden");
    const int readings = condition == QLatin1String("hive4") ? 4 : live ? 0 : 30;

    // A copy of the program in a directory of its own: it reads settings.ini beside itself,
    // so it starts with its defaults (and the frame file, when asked for) and shows back1.jpg.
    QString program;
    QStringList programArguments;
    if (isConky) {
        program = QStringLiteral("conky");
    } else {
        program = directory.filePath(QStringLiteral("program"));
        if (!QFile::copy(arguments[1], program)) {
            return Fail("cannot copy " + arguments[1]);
        }
        // The program reads the hardware through the corvatine-sensors beside it, as installed.
        const QString reader = QFileInfo(arguments[1]).dir().filePath("corvatine-sensors");
        if (QFile::exists(reader) &&
            !QFile::copy(reader, directory.filePath(QStringLiteral("corvatine-sensors")))) {
            return Fail("cannot copy " + reader);
        }
    }
    if (!MakePicture({176, 132})
             .save(directory.filePath(QStringLiteral("back1.jpg")), "JPEG", 90) ||
        !MakePicture({176, 132})
             .save(directory.filePath(QStringLiteral("back2.jpg")), "JPEG", 90)) {
        return Fail("cannot write the pictures");
    }
    if (condition == QLatin1String("frame-file") &&
        !WriteFile(directory.filePath(QStringLiteral("settings.ini")),
                   "[OUTPUT]\r\ndevice=screen.raw\r\n")) {
        return Fail("cannot write settings.ini");
    }
    if (condition == QLatin1String("hive30-thresholds")) {
        QByteArray settings = "[SENSORS]\r\n";
        for (int i = 0; i < readings; ++i) {
            const QByteArray key = QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0')).toUtf8();
            settings += "warning." + key + "=50\r\ncritical." + key + "=70\r\n";
        }
        if (!WriteFile(directory.filePath(QStringLiteral("settings.ini")), settings)) {
            return Fail("cannot write settings.ini");
        }
    }
    std::unique_ptr<corvatine::testing::PanelEmulator> panel;
    if (condition == QLatin1String("panel")) {
        panel = std::make_unique<corvatine::testing::PanelEmulator>(corvatine::panel::Protocol::A);
        if (!WriteFile(directory.filePath(QStringLiteral("settings.ini")),
                       "[OUTPUT]\r\ndevice=" + QByteArray::fromStdString(panel->port()) +
                           "\r\npanel=a\r\n")) {
            return Fail("cannot write settings.ini");
        }
    }
    const QString config = directory.filePath(QStringLiteral("config"));
    const QString valueFiles = directory.filePath(QStringLiteral("values"));
    QDir().mkpath(config + "/corvatine");
    QDir().mkpath(valueFiles);
    const QString hive = config + "/corvatine/HKEY_CURRENT_USER.reg";
    int tick = 0;
    if (!live && !WriteReadings(hive, valueFiles, readings, tick)) {
        return Fail("cannot write the readings");
    }
    if (live && monitorInputs.isEmpty()) {
        std::fprintf(stderr, "measure_process: no fixture machine; this machine's own sensors "
                             "are read\n");
    }
    if (isConky) {
        QString text;
        if (live) {
            text = "${time %H:%M:%S}\n";
            for (const QString& input : monitorInputs.mid(0, 3)) {
                text += "${cat /sys/devices" + input.mid(machine.size() + 12) + "}\n";
            }
            text += "${cpu}%\n${memperc}%\n";
        } else {
            for (int i = 0; i < readings; ++i) {
                text += QStringLiteral("${cat %1/S%2}\n")
                            .arg(valueFiles)
                            .arg(i, 3, 10, QLatin1Char('0'));
            }
        }
        const QString conkyConfig = directory.filePath(QStringLiteral("conky.conf"));
        WriteFile(conkyConfig,
                  ("conky.config = { out_to_x = true, own_window = true, own_window_type = "
                   "'normal', update_interval = 1, double_buffer = true, use_xft = true, font = "
                   "'Courier:bold:size=16', minimum_width = 176, minimum_height = 132, "
                   "background = false }\nconky.text = [[\n" +
                   text + "]]\n")
                      .toUtf8());
        programArguments = {"-c", conkyConfig};
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("HOME"), directory.path());

    std::unique_ptr<QProcess> tray;
    if (condition == QLatin1String("hidden")) {
        tray = std::make_unique<QProcess>();
        tray->start(QStringLiteral("trayer"),
                    {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "200",
                     "--height", "32", "--SetDockType", "true", "--transparent", "false"});
        if (!tray->waitForStarted()) {
            return Fail("cannot start trayer");
        }
        QThread::msleep(1000);
    }

    auto start = [&] {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(directory.path());
        process->setProcessChannelMode(isConky ? QProcess::SeparateChannels
                                               : QProcess::ForwardedErrorChannel);
        process->start(program, programArguments);
        return process;
    };
    // Start-up time varies with what else the machine does: the median of a few starts. conky
    // draws no picture, so only its running costs are measured.
    constexpr int kStarts = 9;
    std::vector<qint64> firstPaints;
    std::unique_ptr<QProcess> process;
    for (int attempt = 0; attempt < (isConky ? 0 : kStarts); ++attempt) {
        if (process) {
            process->terminate();
            process->waitForFinished(5000);
            // The window is gone from the display before the next start is timed.
            while (CornerPixelsShown() > 0) {
                QThread::msleep(10);
            }
        }
        QElapsedTimer sinceStart;
        sinceStart.start();
        process = start();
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
    if (isConky) {
        process = start();
        if (!process->waitForStarted()) {
            return Fail("cannot start conky");
        }
    }
    std::sort(firstPaints.begin(), firstPaints.end());
    const QString firstPaint =
        firstPaints.empty() ? QStringLiteral("-") : QString::number(firstPaints[kStarts / 2]);

    // Start-up is over once the window has gone through its auto-hide at five seconds.
    QThread::msleep(6000);
    const qint64 pid = process->processId();
    const std::map<QString, ThreadTime> threadsBefore = ThreadTimes(pid);
    const std::optional<double> cpuBefore = CpuSeconds(threadsBefore);
    QElapsedTimer measuring;
    measuring.start();
    for (int second = 1; second <= seconds; ++second) {
        QThread::msleep(
            static_cast<unsigned long>(std::max<qint64>(0, second * 1000 - measuring.elapsed())));
        ++tick;
        if (live) {
            WriteMonitors(monitorInputs, tick);
        } else {
            WriteReadings(hive, valueFiles, readings, tick);
        }
    }
    const std::map<QString, ThreadTime> threadsAfter = ThreadTimes(pid);
    const std::optional<double> cpuAfter = CpuSeconds(threadsAfter);
    const double elapsed = static_cast<double>(measuring.elapsed()) / 1000;
    // Where the time went, thread by thread, when asked for: a thread started meanwhile
    // counts from nothing.
    if (qEnvironmentVariableIsSet("CORVATINE_MEASURE_THREADS")) {
        QString line = QStringLiteral("measure_process: %1 %2, CPU ms a second by thread:")
                           .arg(kind, condition);
        for (const auto& [thread, time] : threadsAfter) {
            const auto before = threadsBefore.find(thread);
            const double ran =
                time.seconds - (before == threadsBefore.end() ? 0 : before->second.seconds);
            line += QStringLiteral(" %1 %2 %3;")
                        .arg(thread, time.name)
                        .arg(ran * 1000 / elapsed, 0, 'f', 3);
        }
        std::fprintf(stderr, "%s\n", qPrintable(line));
    }
    const std::optional<double> rss = MemoryMegabytes(pid, {"Rss"});
    const std::optional<double> uss = MemoryMegabytes(pid, {"Private_Clean", "Private_Dirty"});
    const bool stillShown = !isConky && CornerPixelsShown() > kPainted / 2;
    const bool frameWritten =
        !isCorvatine ||
        (condition == QLatin1String("frame-file")
             ? QFile(directory.filePath(QStringLiteral("screen.raw"))).size() == 176 * 132 * 2
             : condition != QLatin1String("panel") || panel->state().pictures >= 1);
    process->terminate();
    process->waitForFinished(5000);
    if (tray) {
        tray->terminate();
        tray->waitForFinished(5000);
    }
    if (!cpuBefore || !cpuAfter || !rss || !uss) {
        return Fail("cannot read /proc of the program");
    }
    if (!frameWritten) {
        return Fail("no frame file was written");
    }

    QTextStream(stdout) << QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\n")
                               .arg(kind, condition, firstPaint)
                               .arg((*cpuAfter - *cpuBefore) * 60 / elapsed, 0, 'f', 3)
                               .arg(*rss, 0, 'f', 1)
                               .arg(*uss, 0, 'f', 1)
                               .arg(isConky      ? "-"
                                    : stillShown ? "yes"
                                                 : "no");
    return 0;
}

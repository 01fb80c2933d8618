// One instance per user and display: a later start finds the first, asks for its window
// and gives way; a socket left by a program that died does not block a new start.

#include "qt/DisplayCheck.h"
#include "qt/SingleInstance.h"
#include "qt/StartupNotification.h"

#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <QProcess>

#include <chrono>
#include <cstring>
#include <thread>

#include <csignal>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using corvatine::SingleInstance;
using corvatine::SingleInstanceName;
using namespace std::chrono_literals;

namespace {

/// A later start, on a thread of its own while this one's events run, as the running
/// program's answer comes through them: whether it handed over.
bool LaterStartHandsOver(const QString& name, SingleInstance::Patience patience = {}) {
    bool handedOver = false;
    bool done = false;
    std::thread start([&] {
        SingleInstance later(name, patience);
        handedOver = later.handOverToRunningInstance();
        done = true;
    });
    while (!QTest::qWaitFor([&] { return done; }, 100)) {
    }
    start.join();
    return handedOver;
}

/// What this process writes to stderr while it lives.
class CapturedErrors {
public:
    CapturedErrors() {
        file_.open();
        std::fflush(stderr);
        saved_ = ::dup(2);
        ::dup2(file_.handle(), 2);
    }
    ~CapturedErrors() { restore(); }
    QByteArray text() {
        restore();
        file_.seek(0);
        return file_.readAll();
    }

private:
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

/// The running program in a process of its own (InstanceHolder.cpp), once it listens.
class Holder {
public:
    Holder(const QString& name, const QStringList& how) {
        process_.start(CORVATINE_INSTANCE_HOLDER, QStringList{name} + how);
        listening_ = process_.waitForReadyRead(10000) && process_.readLine() == "listening\n";
    }
    ~Holder() {
        if (process_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
            process_.waitForFinished(5000);
        }
    }
    bool listening() const { return listening_; }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    bool listening_ = false;
};

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void namesKeepUsersAndDisplaysApart();
    void oneDisplayHasOneName_data();
    void oneDisplayHasOneName();
    void aSecondStartAsksTheFirstForItsWindow();
    void aLeftoverSocketDoesNotBlockTheStart();
    void anotherUsersSocketIsNotAskedNorTaken_data();
    void anotherUsersSocketIsNotAskedNorTaken();
    void theHandedOverStartEndsItsStartupNotification();
    void aStartDuringTheCloseWaitsAndRuns();
    void aStoppedProgramIsGivenUpOn();
    void somethingInTheWayIsLeftAndSaid_data();
    void somethingInTheWayIsLeftAndSaid();
};

void SingleInstanceTest::namesKeepUsersAndDisplaysApart() {
    QCOMPARE(SingleInstanceName("/run/user/1000", 1000, "xcb:0"),
             QString("/run/user/1000/corvatine-1000-xcb:0"));
    QCOMPARE(SingleInstanceName("/run/user/1000", 1000, "xcblocalhost/unix:1"),
             QString("/run/user/1000/corvatine-1000-xcblocalhost_unix:1"));
    // Without a usable runtime directory, the shared temporary directory, the user in the name.
    const QString inTemp = SingleInstanceName("", 1000, "xcb:0");
    QCOMPARE(inTemp, QDir(QDir::tempPath()).filePath("corvatine-1000-xcb:0"));
    QCOMPARE(SingleInstanceName("relative", 1000, "xcb:0"), inTemp);
    QVERIFY(SingleInstanceName("", 1001, "xcb:0") != inTemp);
    QVERIFY(SingleInstanceName("", 1000, "xcb:1") != inTemp);
}

void SingleInstanceTest::oneDisplayHasOneName_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("identity");
    QTest::newRow("display") << ":0"
                             << ":0";
    QTest::newRow("with its screen") << ":0.1"
                                     << ":0";
    QTest::newRow("the local socket by name") << "unix:0"
                                              << ":0";
    QTest::newRow("another display") << ":12.0"
                                     << ":12";
    QTest::newRow("over the network") << "pc7:3.0"
                                      << "pc7:3";
    QTest::newRow("no X display name") << "wayland-0"
                                       << "wayland-0";
    QTest::newRow("nothing") << ""
                             << "";
}

void SingleInstanceTest::oneDisplayHasOneName() {
    QFETCH(QString, display);
    QFETCH(QString, identity);
    QCOMPARE(QString::fromStdString(corvatine::XDisplayIdentity(display.toStdString())), identity);
}

void SingleInstanceTest::aSecondStartAsksTheFirstForItsWindow() {
    QTemporaryDir runtime;
    const QString name = SingleInstanceName(runtime.path(), 1000, "xcb:0");
    SingleInstance first(name);
    QSignalSpy restores(&first, &SingleInstance::restoreRequested);
    QVERIFY(!first.handOverToRunningInstance());
    QVERIFY(LaterStartHandsOver(name));
    QVERIFY(restores.count() == 1 || restores.wait(5000));
    QCOMPARE(restores.count(), 1);

    // Another display is another instance.
    SingleInstance elsewhere(SingleInstanceName(runtime.path(), 1000, "xcb:1"));
    QVERIFY(!elsewhere.handOverToRunningInstance());
    QTest::qWait(100);
    QCOMPARE(restores.count(), 1);
}

void SingleInstanceTest::aLeftoverSocketDoesNotBlockTheStart() {
    QTemporaryDir runtime;
    const QString name = SingleInstanceName(runtime.path(), 1000, "xcb:0");
    {
        // A program that was killed leaves its socket file, with no one listening on it.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(name);
        std::memcpy(address.sun_path, path.constData(), path.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    QVERIFY(QFile::exists(name));
    SingleInstance start(name);
    QVERIFY(!start.handOverToRunningInstance());
    QVERIFY(LaterStartHandsOver(name));
}

void SingleInstanceTest::anotherUsersSocketIsNotAskedNorTaken_data() {
    QTest::addColumn<bool>("plantedLock");
    QTest::newRow("a listening socket") << false;
    QTest::newRow("a lock file") << true;
}

void SingleInstanceTest::anotherUsersSocketIsNotAskedNorTaken() {
    QFETCH(bool, plantedLock);
    if (::geteuid() != 0) {
        QSKIP("planting a file of another user needs root");
    }
    constexpr uid_t kStranger = 65534;
    QTemporaryDir shared;
    const QString name = SingleInstanceName(shared.path(), 1000, "xcb:0");
    QLocalServer stranger;
    QSignalSpy asked(&stranger, &QLocalServer::newConnection);
    QString planted = name;
    if (plantedLock) {
        planted += QStringLiteral(".lock");
        QFile lock(planted);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("1\n");
    } else {
        QVERIFY(stranger.listen(name));
    }
    QCOMPARE(::lchown(QFile::encodeName(planted).constData(), kStranger, kStranger), 0);

    SingleInstance start(name);
    QVERIFY(!start.handOverToRunningInstance());
    QTest::qWait(100);
    QCOMPARE(asked.count(), 0);
    // The stranger's file is left where it was, and this start does not listen in its place.
    struct stat status {};
    QCOMPARE(::lstat(QFile::encodeName(planted).constData(), &status), 0);
    QCOMPARE(status.st_uid, kStranger);
    SingleInstance later(name);
    QVERIFY(!later.handOverToRunningInstance());
}

void SingleInstanceTest::theHandedOverStartEndsItsStartupNotification() {
    QCOMPARE(corvatine::StartupRemoveMessage("kde-42_TIME99"),
             std::string("remove: ID=\"kde-42_TIME99\""));
    // Quotes and backslashes escaped: a "b" c\d
    QCOMPARE(corvatine::StartupRemoveMessage("a \"b\" c\\d"),
             std::string("remove: ID=\"a \\\"b\\\" c\\\\d\""));
}

void SingleInstanceTest::aStartDuringTheCloseWaitsAndRuns() {
    QTemporaryDir runtime;
    const QString name = SingleInstanceName(runtime.path(), 1000, "xcb:0");
    Holder closing(name, {"close", "1000"});
    QVERIFY(closing.listening());
    // Started while the first one is busy closing: it is not handed to it, but runs once
    // the first has ended.
    SingleInstance start(name);
    QVERIFY(!start.handOverToRunningInstance());
    QVERIFY(closing.process().waitForFinished(5000));
    QCOMPARE(closing.process().exitCode(), 0);
    QSignalSpy restores(&start, &SingleInstance::restoreRequested);
    QVERIFY(LaterStartHandsOver(name));
    QCOMPARE(restores.count(), 1);
}

void SingleInstanceTest::aStoppedProgramIsGivenUpOn() {
    QTemporaryDir runtime;
    const QString name = SingleInstanceName(runtime.path(), 1000, "xcb:0");
    Holder stopped(name, {"answer"});
    QVERIFY(stopped.listening());
    ::kill(static_cast<pid_t>(stopped.process().processId()), SIGSTOP);
    // More starts than its backlog holds: none of them hangs.
    for (int start = 0; start < 12; ++start) {
        CapturedErrors errors;
        const auto began = std::chrono::steady_clock::now();
        SingleInstance later(name, {.giveUpAfter = 300ms, .answerWait = 100ms});
        QVERIFY(!later.handOverToRunningInstance());
        QVERIFY(std::chrono::steady_clock::now() - began < 5s);
        const QByteArray said = errors.text();
        QVERIFY2(said.contains("does not answer; this start runs on its own\n"), said.constData());
        QCOMPARE(said.count('\n'), 1);
    }
}

void SingleInstanceTest::somethingInTheWayIsLeftAndSaid_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("a regular file") << "file" << QByteArray("is in the way");
    QTest::newRow("a directory") << "directory" << QByteArray("is in the way");
    QTest::newRow("a runtime directory too long for a socket's name")
        << "long" << QByteArray("is too long for a socket's name");
}

void SingleInstanceTest::somethingInTheWayIsLeftAndSaid() {
    QFETCH(QString, what);
    QFETCH(QByteArray, said);
    QTemporaryDir runtime;
    QString directory = runtime.path();
    if (what == "long") {
        directory += "/" + QString(120, QLatin1Char('r'));
        QVERIFY(QDir().mkpath(directory));
    }
    const QString name = SingleInstanceName(directory, 1000, "xcb:0");
    if (what == "file") {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a user's own\n");
    } else if (what == "directory") {
        QVERIFY(QDir().mkpath(name + "/inside"));
    }
    for (int start = 0; start < 2; ++start) {
        CapturedErrors errors;
        SingleInstance instance(name);
        QVERIFY(!instance.handOverToRunningInstance());
        const QByteArray text = errors.text();
        QVERIFY2(text.contains(said) && text.endsWith("this start runs on its own\n"),
                 text.constData());
        QCOMPARE(text.count('\n'), 1);
    }
    if (what == "file") {
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("a user's own\n"));
    } else if (what == "directory") {
        QVERIFY(QDir(name + "/inside").exists());
    }
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"

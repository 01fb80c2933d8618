// One instance per user and display: a later start finds the first, asks for its window
// and gives way; a socket left by a program that died does not block a new start.

#include "app/DisplayCheck.h"
#include "app/SingleInstance.h"
#include "app/StartupNotification.h"

#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using corvatine::SingleInstance;
using corvatine::SingleInstanceName;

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
    {
        SingleInstance second(name);
        QVERIFY(second.handOverToRunningInstance());
    }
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
    SingleInstance later(name);
    QVERIFY(later.handOverToRunningInstance());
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

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"

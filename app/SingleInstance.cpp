#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace corvatine {

namespace {

/// In a shared directory such as /tmp another user can make the socket or its lock first:
/// a start that talked to it would give way to a stranger, or wait on a lock it cannot take.
bool SomeoneElseHolds(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return false;
    }
    return status.st_uid != ::geteuid();
}

} // namespace

QString SingleInstanceName(const QString& runtimeDirectory, unsigned userId,
                           const QString& display) {
    QString displayPart = display;
    displayPart.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString base = QStringLiteral("corvatine-%1-%2").arg(userId).arg(displayPart);
    if (runtimeDirectory.isEmpty() || !QDir::isAbsolutePath(runtimeDirectory)) {
        return QDir(QDir::tempPath()).filePath(base);
    }
    return QDir(runtimeDirectory).filePath(base);
}

SingleInstance::SingleInstance(QString name) : name_(std::move(name)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            socket->disconnectFromServer();
            socket->deleteLater();
            emit restoreRequested();
        }
    });
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOverToRunningInstance() {
    const QString lockPath = name_ + QStringLiteral(".lock");
    for (const QString& path : {name_, lockPath}) {
        if (SomeoneElseHolds(path)) {
            std::fprintf(stderr,
                         "corvatine: %s belongs to another user; this start runs on its own\n",
                         QFile::encodeName(path).constData());
            return false;
        }
    }
    // Two starts at once must not both find no server and both listen: the check and
    // the listen are one step under a lock.
    QLockFile lock(lockPath);
    lock.lock();
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (socket.waitForConnected(2000)) {
        socket.disconnectFromServer();
        return true;
    }
    // A program that died leaves its socket file behind; it would refuse the listen.
    QLocalServer::removeServer(name_);
    server_.listen(name_);
    return false;
}

} // namespace corvatine

#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>

namespace corvatine {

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
    // Two starts at once must not both find no server and both listen: the check and
    // the listen are one step under a lock.
    QLockFile lock(name_ + QStringLiteral(".lock"));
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

#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

/// The socket's address, or nothing when the path is too long for one.
std::optional<sockaddr_un> SocketAddress(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || static_cast<std::size_t>(bytes.size()) >= sizeof address.sun_path) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return address;
}

bool ConnectsTo(const sockaddr_un& address) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

/// flock() on a file of the user's own, held while it lives and released by the system
/// however the process ends, so no stale lock is ever left to judge; nothing is written
/// to the file, so taking it costs no trip to the disk.
class ExclusiveLock {
public:
    explicit ExclusiveLock(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                     S_IRUSR | S_IWUSR)) {
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;
    ~ExclusiveLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

private:
    int fd_;
};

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

SingleInstance::SingleInstance(QString name) : name_(std::move(name)) {}

SingleInstance::~SingleInstance() {
    notifier_.reset();
    if (listening_ >= 0) {
        ::close(listening_);
    }
}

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
    const std::optional<sockaddr_un> address = SocketAddress(name_);
    if (!address) {
        return false;
    }
    // Two starts at once must not both find no server and both listen: the check and
    // the listen are one step under a lock.
    const ExclusiveLock lock(lockPath);
    if (ConnectsTo(*address)) {
        return true;
    }
    // A program that died leaves its socket file behind; it would refuse the listen.
    ::unlink(address->sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::chmod(address->sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return false;
    }
    listening_ = fd;
    listen();
    return false;
}

void SingleInstance::listen() {
    notifier_ = std::make_unique<QSocketNotifier>(listening_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SingleInstance::answer);
}

void SingleInstance::answer() {
    // Each connection is one request; nothing is read from it.
    for (int fd; (fd = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        ::close(fd);
        emit restoreRequested();
    }
}

} // namespace corvatine

#include "qt/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvatine {

namespace {

/// What a running program answers a later start: it brings its window back.
constexpr char kRestoring = 'R';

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

enum class Answer { Restoring, None };

/// Asks the program listening at `address` to bring its window back, waiting up to `wait`
/// for it to say that it does.
Answer Ask(const sockaddr_un& address, std::chrono::milliseconds wait) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return Answer::None;
    }
    // Non-blocking: a stopped program's full backlog refuses at once instead of hanging.
    Answer answer = Answer::None;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        pollfd waiting{fd, POLLIN, 0};
        char byte = 0;
        if (::poll(&waiting, 1, static_cast<int>(wait.count())) == 1 && ::read(fd, &byte, 1) == 1 &&
            byte == kRestoring) {
            answer = Answer::Restoring;
        }
    }
    ::close(fd);
    return answer;
}

/// One line on stderr: `format` with the path and, when given, the reason.
void SaysWhy(const char* format, const QString& path, const char* reason = nullptr) {
    const QByteArray name = QFile::encodeName(path);
    if (reason != nullptr) {
        std::fprintf(stderr, format, name.constData(), reason);
    } else {
        std::fprintf(stderr, format, name.constData());
    }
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

SingleInstance::SingleInstance(QString name, Patience patience)
    : name_(std::move(name)), patience_(patience) {}

SingleInstance::~SingleInstance() {
    stopAnswering();
    if (lock_ >= 0) {
        ::close(lock_);
    }
}

bool SingleInstance::handOverToRunningInstance() {
    const QString lockPath = name_ + QStringLiteral(".lock");
    for (const QString& path : {name_, lockPath}) {
        if (SomeoneElseHolds(path)) {
            SaysWhy("corvatine: %s belongs to another user; this start runs on its own\n", path);
            return false;
        }
    }
    const std::optional<sockaddr_un> address = SocketAddress(name_);
    if (!address) {
        SaysWhy("corvatine: %s is too long for a socket's name; this start runs on its own\n",
                name_);
        return false;
    }
    // flock() on a file of the user's own, held for the program's life and released by the
    // system however it ends, so no stale lock is ever left to judge; nothing is written to
    // it, so taking it costs no trip to the disk.
    lock_ = ::open(QFile::encodeName(lockPath).constData(),
                   O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (lock_ < 0) {
        SaysWhy("corvatine: cannot open %s (%s); this start runs on its own\n", lockPath,
                std::strerror(errno));
        return false;
    }
    const auto giveUpAt = std::chrono::steady_clock::now() + patience_.giveUpAfter;
    for (;;) {
        if (::flock(lock_, LOCK_EX | LOCK_NB) == 0) {
            listen();
            return false;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            SaysWhy("corvatine: cannot lock %s (%s); this start runs on its own\n", lockPath,
                    std::strerror(errno));
            break;
        }
        // Held: a program runs, starts or is closing. Only the running one answers.
        if (Ask(*address, patience_.answerWait) == Answer::Restoring) {
            ::close(lock_);
            lock_ = -1;
            return true;
        }
        if (std::chrono::steady_clock::now() >= giveUpAt) {
            SaysWhy("corvatine: the program running at %s does not answer; this start runs on "
                    "its own\n",
                    name_);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(lock_);
    lock_ = -1;
    return false;
}

void SingleInstance::listen() {
    const QByteArray path = QFile::encodeName(name_);
    struct stat status {};
    if (::lstat(path.constData(), &status) == 0) {
        // With the lock held no one listens on a socket of ours: a program that died left it.
        // Anything else there is not ours to remove.
        if (!S_ISSOCK(status.st_mode) || status.st_uid != ::geteuid()) {
            SaysWhy("corvatine: %s is in the way of the socket later starts ask; this start runs "
                    "on its own\n",
                    name_);
            return;
        }
        ::unlink(path.constData());
    }
    const sockaddr_un address = *SocketAddress(name_);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 8) != 0 ||
        ::lstat(path.constData(), &status) != 0) {
        SaysWhy("corvatine: cannot listen at %s (%s); this start runs on its own\n", name_,
                std::strerror(errno));
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    listening_ = fd;
    socketDevice_ = status.st_dev;
    socketInode_ = status.st_ino;
    notifier_ = std::make_unique<QSocketNotifier>(listening_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SingleInstance::answer);
}

void SingleInstance::stopAnswering() {
    notifier_.reset();
    if (listening_ < 0) {
        return;
    }
    ::close(listening_);
    listening_ = -1;
    const QByteArray path = QFile::encodeName(name_);
    struct stat status {};
    if (::lstat(path.constData(), &status) == 0 && status.st_dev == socketDevice_ &&
        status.st_ino == socketInode_) {
        ::unlink(path.constData());
    }
}

void SingleInstance::answer() {
    // Each connection is one request; nothing is read from it.
    for (int fd;
         (fd = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
        [[maybe_unused]] const ssize_t written = ::write(fd, &kRestoring, 1);
        ::close(fd);
        emit restoreRequested();
    }
}

} // namespace corvatine

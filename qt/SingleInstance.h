#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

#include <sys/types.h>

class QSocketNotifier;

namespace corvatine {

/// The name of the one instance a user may run on a display: the user's runtime
/// directory (or, without one, the system's temporary directory, where the user id in
/// the name keeps users apart) and the display.
QString SingleInstanceName(const QString& runtimeDirectory, unsigned userId,
                           const QString& display);

struct SingleInstancePatience {
    /// How long a start waits for the running program's answer, or for its close.
    std::chrono::milliseconds giveUpAfter{5000};
    /// How long one connection waits for the answer before it is tried again.
    std::chrono::milliseconds answerWait{500};
};

/// One running program per user and display. The running program holds a lock for its whole
/// life and listens on a local socket; a later start connects, and once the running one
/// answers that it brings its window back, ends. A program that is closing answers no more
/// and lets go of its lock as it ends: a start meanwhile waits, then runs. One that never
/// answers (stopped, hung) is given up on after a while, and the start runs on its own.
/// Plain sockets under a notifier: a network module for one local socket would cost every
/// run a megabyte of resident code and its start-up.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    using Patience = SingleInstancePatience;

    explicit SingleInstance(QString name, Patience patience = {});
    ~SingleInstance() override;

    /// True when an instance already runs under this name and answered that it brings its
    /// window back. Otherwise this one now answers the later starts, unless it cannot
    /// (another user's name, a running program that does not answer, a place where no
    /// socket can be made): then it runs on its own, which a line on stderr says.
    bool handOverToRunningInstance();

    /// The close has begun: later starts are no longer answered, and wait for the end.
    void stopAnswering();

signals:
    /// A later start asked for the window.
    void restoreRequested();

private:
    void listen();
    void answer();

    QString name_;
    Patience patience_;
    int lock_ = -1;
    int listening_ = -1;
    /// The socket file this instance made, to remove no other.
    dev_t socketDevice_ = 0;
    ino_t socketInode_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace corvatine

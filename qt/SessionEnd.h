#pragma once

#include <QObject>

class QSocketNotifier;

namespace corvatine {

/// Tells the program that the desktop session is ending, so its close can run first.
/// SIGTERM, SIGHUP and SIGINT arrive as ending(): their handler only writes the signal's
/// number into a pipe that the event loop reads. Further signals while the close runs are
/// the same request and are ignored (a logout sends SIGTERM and SIGHUP together), so the
/// close completes; only a third SIGINT, Ctrl+C pressed again and again at a terminal,
/// ends the process at once by the signal's default action.
/// The session manager's request to save (Qt's commitDataRequest) arrives as
/// saveRequested(); it may be a checkpoint of a session that goes on, so it does not end
/// the program, and the manager is asked not to restart it at the next login, where the
/// user's autostart entry, if any, starts it.
/// One object at a time: it owns the process's handlers of those signals.
/// CatchEndingSignals sets them earlier, from the first line of main: a signal during a slow
/// start is then kept and arrives as ending() once the event loop runs.
class SessionEnd : public QObject {
    Q_OBJECT
public:
    explicit SessionEnd(QObject* parent = nullptr);
    ~SessionEnd() override;

signals:
    void ending();
    void saveRequested();

private:
    void readSignals();

    QSocketNotifier* notifier_ = nullptr;
};

/// Sets the handlers of SIGTERM, SIGHUP and SIGINT, which keep the signal for SessionEnd.
void CatchEndingSignals();

} // namespace corvatine

#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace corvatine {

/// The name of the one instance a user may run on a display: the user's runtime
/// directory (or, without one, the system's temporary directory, where the user id in
/// the name keeps users apart) and the display.
QString SingleInstanceName(const QString& runtimeDirectory, unsigned userId,
                           const QString& display);

/// One running program per user and display. The first start listens on a local socket;
/// a later one connects to it, which asks the first to bring its window back, and ends.
/// Plain sockets under a notifier: a network module for one local socket would cost every
/// run a megabyte of resident code and its start-up.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString name);
    ~SingleInstance() override;

    /// True when an instance already runs under this name and was asked to come back.
    /// Otherwise this one now answers the later starts, unless the name is another user's
    /// (then this start neither asks nor answers).
    bool handOverToRunningInstance();

signals:
    /// A later start asked for the window.
    void restoreRequested();

private:
    void listen();
    void answer();

    QString name_;
    int listening_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace corvatine

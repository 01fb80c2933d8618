#pragma once

#include <QObject>
#include <QTimer>

namespace corvatine {

/// A periodic timer that is either on or off, with the interval fixed at construction.
/// Unlike QTimer::start(), switching on a timer that already runs keeps its schedule,
/// so a handler that "turns the timer on" every time it runs never delays the next tick.
class Timer : public QObject {
    Q_OBJECT
public:
    Timer(int intervalMs, QObject* parent = nullptr);

    void setEnabled(bool enabled);
    bool isEnabled() const { return timer_.isActive(); }
    int interval() const { return timer_.interval(); }
    /// Milliseconds until the next tick, -1 when off.
    int remainingTime() const { return timer_.remainingTime(); }

signals:
    void timeout();

private:
    QTimer timer_;
};

} // namespace corvatine

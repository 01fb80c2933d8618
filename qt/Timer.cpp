#include "qt/Timer.h"

namespace corvatine {

Timer::Timer(int intervalMs, QObject* parent) : QObject(parent) {
    timer_.setInterval(intervalMs);
    // Ticks are once a second or rarer; a coarse timer may drift by 5 %, which would
    // let the clock skip a second now and then.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Timer::timeout);
}

void Timer::setEnabled(bool enabled) {
    if (!enabled) {
        timer_.stop();
    } else if (!timer_.isActive()) {
        timer_.start();
    }
}

} // namespace corvatine

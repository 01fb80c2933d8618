#include "sensors/ReadingRounds.h"

#include "sensors/SensorText.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace corvatine {

namespace {

/// Threads stuck in reads that never come back, beyond which no new one starts.
constexpr std::size_t kMaxStuckThreads = 4;

} // namespace

struct ReadingRounds::State {
    State(std::size_t count, Reader readOne, Timing times)
        : read(std::move(readOne)), timing(times), createdAt(Clock::now()), texts(count),
          readAt(count), setAsideAt(count), setAside(count, false), hung(count, false) {}

    /// Called with the mutex held: when the thread's current read is past its deadline,
    /// sets that reading aside and leaves the thread to it, starting a fresh one.
    void Supervise(const std::shared_ptr<State>& self, Clock::time_point now) {
        if (!inFlight || now - inFlight->since <= timing.deadline) {
            return;
        }
        const std::size_t which = inFlight->which;
        inFlight.reset();
        setAside[which] = true;
        setAsideAt[which] = now;
        hung[which] = true;
        texts[which] = kNotReadMark;
        ++stuck;
        ++generation;
        roundsRunning = false;
        if (stuck <= kMaxStuckThreads && !stopping) {
            Start(self);
        }
    }

    void Start(const std::shared_ptr<State>& self) {
        ++threads;
        roundsRunning = true;
        std::thread(&ReadingRounds::Run, self, generation).detach();
    }

    struct InFlight {
        std::size_t which;
        Clock::time_point since;
    };

    mutable std::mutex mutex;
    std::condition_variable wake;
    /// Wake() was called: the waiter asks its `stop`.
    bool woken = false;
    const Reader read;
    const Timing timing;
    const Clock::time_point createdAt;
    std::vector<std::string> texts;
    std::vector<std::optional<Clock::time_point>> readAt;
    std::vector<Clock::time_point> setAsideAt;
    std::vector<bool> setAside;
    /// A thread left behind is still in this reading's read.
    std::vector<bool> hung;
    std::optional<InFlight> inFlight;
    unsigned generation = 0;
    std::size_t stuck = 0;
    std::size_t threads = 0;
    /// A thread of the current generation is taking the rounds.
    bool roundsRunning = false;
    unsigned rounds = 0;
    bool stopping = false;
};

ReadingRounds::ReadingRounds(std::size_t count, Reader read, Timing timing)
    : state_(std::make_shared<State>(count, std::move(read), timing)) {
    const std::lock_guard lock(state_->mutex);
    state_->Start(state_);
}

ReadingRounds::~ReadingRounds() {
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->wake.notify_all();
    const unsigned current = state_->generation;
    state_->wake.wait_for(lock, state_->timing.deadline, [&] {
        return state_->generation != current || state_->threads == state_->stuck;
    });
}

void ReadingRounds::Run(std::shared_ptr<State> state, unsigned generation) {
    State& s = *state;
    std::unique_lock lock(s.mutex);
    const auto retire = [&] {
        --s.threads;
        s.wake.notify_all();
    };
    while (!s.stopping) {
        const Clock::time_point roundStart = Clock::now();
        bool takenUp = false;
        for (std::size_t which = 0; which < s.texts.size(); ++which) {
            if (s.stopping || s.generation != generation) {
                break;
            }
            const Clock::time_point now = Clock::now();
            if (s.setAside[which] &&
                (s.hung[which] || now - s.setAsideAt[which] < s.timing.retry)) {
                continue;
            }
            s.inFlight = State::InFlight{which, now};
            lock.unlock();
            std::string text = s.read(which);
            lock.lock();
            const Clock::time_point done = Clock::now();
            if (s.generation != generation) {
                // Left behind in this read: it has come back, the reading may be tried again.
                s.hung[which] = false;
                --s.stuck;
                if (s.roundsRunning || s.stopping) {
                    retire();
                    return;
                }
                // Too many were stuck for a fresh thread to be started: this one takes the
                // rounds up again, at once.
                generation = s.generation;
                s.roundsRunning = true;
                takenUp = true;
                break;
            }
            s.inFlight.reset();
            if (done - now > s.timing.deadline) {
                s.setAside[which] = true;
                s.setAsideAt[which] = done;
                s.texts[which] = kNotReadMark;
            } else {
                s.setAside[which] = false;
                s.texts[which] = std::move(text);
                s.readAt[which] = done;
            }
        }
        if (s.generation != generation) {
            break;
        }
        if (takenUp) {
            continue;
        }
        ++s.rounds;
        s.wake.notify_all();
        s.wake.wait_until(lock, roundStart + s.timing.period, [&] { return s.stopping; });
    }
    if (s.generation == generation) {
        s.roundsRunning = false;
    }
    retire();
}

std::string ReadingRounds::Latest(std::size_t which) {
    const std::lock_guard lock(state_->mutex);
    const Clock::time_point now = Clock::now();
    state_->Supervise(state_, now);
    const Clock::time_point readAt = state_->readAt.at(which).value_or(state_->createdAt);
    if (state_->setAside[which] ||
        now - readAt > 3 * state_->timing.period + state_->timing.deadline) {
        return std::string(kNotReadMark);
    }
    return state_->texts[which];
}

bool ReadingRounds::WaitForRound(Clock::duration timeout, const std::function<bool()>& stop) {
    std::unique_lock lock(state_->mutex);
    const unsigned start = state_->rounds;
    const Clock::time_point until = Clock::now() + timeout;
    while (state_->rounds == start) {
        // Wake now and then to notice a read past its deadline.
        const Clock::time_point next = std::min(until, Clock::now() + state_->timing.deadline / 4 +
                                                           std::chrono::milliseconds(1));
        state_->wake.wait_until(lock, next,
                                [&] { return state_->woken || state_->rounds != start; });
        state_->woken = false;
        const Clock::time_point now = Clock::now();
        state_->Supervise(state_, now);
        if (now >= until || (stop && stop())) {
            return state_->rounds != start;
        }
    }
    return true;
}

void ReadingRounds::Wake() {
    const std::lock_guard lock(state_->mutex);
    state_->woken = true;
    state_->wake.notify_all();
}

std::size_t ReadingRounds::Threads() const {
    const std::lock_guard lock(state_->mutex);
    return state_->threads;
}

} // namespace corvatine

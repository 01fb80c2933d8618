#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace corvatine {

/// Takes readings on a thread of their own, round after round, so that whoever shows them
/// only picks up the latest texts and never waits for the hardware. A reading that takes
/// longer than the deadline shows as not read and is set aside: the rounds go on without
/// it and try it again now and then, once the read it hung in has come back. A reading
/// whose read never comes back keeps one thread; past a few of those no new thread is
/// started and every reading shows as not read, until one of those reads comes back: its
/// thread then takes the rounds up again.
class ReadingRounds {
public:
    using Clock = std::chrono::steady_clock;
    /// Reads reading `which` now and gives its text.
    using Reader = std::function<std::string(std::size_t which)>;

    struct Timing {
        /// From the start of one round to the start of the next.
        Clock::duration period = std::chrono::seconds(1);
        /// The longest one reading may take.
        Clock::duration deadline = std::chrono::milliseconds(500);
        /// How long a reading set aside waits before it is tried again.
        Clock::duration retry = std::chrono::seconds(10);
    };

    ReadingRounds(std::size_t count, Reader read, Timing timing);
    /// Asks the thread to stop and waits for it up to the deadline; a thread still stuck
    /// in the hardware is left to end when its read does.
    ~ReadingRounds();
    ReadingRounds(const ReadingRounds&) = delete;
    ReadingRounds& operator=(const ReadingRounds&) = delete;

    /// The text of the latest read of `which`: empty before its first read, the not-read
    /// mark once it missed its deadline or has gone unread for three periods and a deadline.
    std::string Latest(std::size_t which);

    /// Waits until a whole round has been taken, or `timeout` passed, or `stop` (asked
    /// whenever the wait wakes, a few times a deadline) says to stop; whether it was taken.
    bool WaitForRound(Clock::duration timeout, const std::function<bool()>& stop = {});

    /// Ends a WaitForRound now, for its `stop` to be asked.
    void Wake();

    /// The threads started that have not ended, stuck ones included.
    std::size_t Threads() const;

private:
    struct State;
    static void Run(std::shared_ptr<State> state, unsigned generation);
    std::shared_ptr<State> state_;
};

} // namespace corvatine

// Readings taken on a thread of their own, with readers that hang or crawl on purpose.

#include "sensors/ReadingRounds.h"
#include "sensors/SensorText.h"

#include <doctest/doctest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

using namespace corvatine;
using namespace std::chrono_literals;

namespace {

/// A read that does not come back until it is let go.
class Gate {
public:
    void Wait() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --waiting_;
    }
    void Open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void WaitForWaiter() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return waiting_ > 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
};

constexpr ReadingRounds::Timing kFast{.period = 20ms, .deadline = 40ms, .retry = 100ms};

} // namespace

TEST_CASE("the latest texts come from the rounds") {
    std::atomic<int> reads{0};
    ReadingRounds rounds(
        3,
        [&](std::size_t which) {
            ++reads;
            return "text" + std::to_string(which);
        },
        kFast);
    REQUIRE(rounds.WaitForRound(10s));
    CHECK(rounds.Latest(0) == "text0");
    CHECK(rounds.Latest(2) == "text2");
    REQUIRE(rounds.WaitForRound(10s));
    CHECK(reads >= 6);
}

TEST_CASE("a read that hangs is set aside and the others go on") {
    auto gate = std::make_shared<Gate>();
    std::atomic<int> fastReads{0};
    {
        ReadingRounds rounds(
            3,
            [gate, &fastReads](std::size_t which) {
                if (which == 1) {
                    gate->Wait();
                    return std::string("late");
                }
                ++fastReads;
                return std::string("fast");
            },
            kFast);
        gate->WaitForWaiter();
        // Two whole rounds after the hang: the readings around it are read again and again.
        REQUIRE(rounds.WaitForRound(10s));
        REQUIRE(rounds.WaitForRound(10s));
        CHECK(rounds.Latest(0) == "fast");
        CHECK(rounds.Latest(1) == kNotReadMark);
        CHECK(rounds.Latest(2) == "fast");
        CHECK(fastReads >= 3);
        // One thread is left in the hung read, one goes on.
        CHECK(rounds.Threads() == 2);
    }
    // The close did not wait for the hung read.
    gate->Open();
}

TEST_CASE("a slow reading comes back once it is quick again") {
    std::atomic<bool> slow{true};
    ReadingRounds rounds(
        2,
        [&](std::size_t which) {
            if (which == 0 && slow) {
                std::this_thread::sleep_for(80ms);
            }
            return std::string(which == 0 ? "zero" : "one");
        },
        kFast);
    REQUIRE(rounds.WaitForRound(10s));
    REQUIRE(rounds.WaitForRound(10s));
    CHECK(rounds.Latest(0) == kNotReadMark);
    CHECK(rounds.Latest(1) == "one");
    slow = false;
    for (int round = 0; round < 400 && rounds.Latest(0) != "zero"; ++round) {
        rounds.WaitForRound(10s);
    }
    CHECK(rounds.Latest(0) == "zero");
}

TEST_CASE("past a few readings that never come back, every reading shows as not read") {
    auto gate = std::make_shared<Gate>();
    {
        ReadingRounds rounds(
            8,
            [gate](std::size_t which) {
                if (which < 6) {
                    gate->Wait();
                }
                return std::string("read");
            },
            kFast);
        for (int i = 0; i < 100 && rounds.Threads() < 5; ++i) {
            rounds.WaitForRound(50ms);
        }
        std::this_thread::sleep_for(kFast.deadline * 2);
        rounds.Latest(0);
        // A bounded number of threads, whatever the hardware does.
        CHECK(rounds.Threads() <= 5);
        std::this_thread::sleep_for(4 * kFast.period + kFast.deadline * 2);
        CHECK(rounds.Latest(7) == kNotReadMark);
    }
    gate->Open();
}

TEST_CASE("once reads stuck past the limit come back, the rounds go on") {
    auto gate = std::make_shared<Gate>();
    ReadingRounds rounds(
        8,
        [gate](std::size_t which) {
            if (which < 5) {
                gate->Wait();
            }
            return std::string("read") + std::to_string(which);
        },
        kFast);
    // Five stuck reads: no thread is left to take the rounds.
    for (int i = 0; i < 200 && rounds.Threads() < 5; ++i) {
        rounds.WaitForRound(50ms);
    }
    std::this_thread::sleep_for(kFast.deadline * 2);
    rounds.Latest(0);
    REQUIRE(rounds.Threads() == 5);
    CHECK_FALSE(rounds.WaitForRound(4 * kFast.period + kFast.deadline * 2));
    CHECK(rounds.Latest(7) == kNotReadMark);
    gate->Open();
    // The first read back takes the rounds up: the lines come back within a round, the
    // readings that hung once their retry is due.
    REQUIRE(rounds.WaitForRound(10s));
    CHECK(rounds.Latest(5) == "read5");
    CHECK(rounds.Latest(7) == "read7");
    const auto hungOnesBack = [&] {
        for (std::size_t which = 0; which < 5; ++which) {
            if (rounds.Latest(which) != "read" + std::to_string(which)) {
                return false;
            }
        }
        return true;
    };
    for (int round = 0; round < 200 && !hungOnesBack(); ++round) {
        rounds.WaitForRound(10s);
    }
    CHECK(hungOnesBack());
    // The other threads let go have ended: one takes the rounds.
    for (int i = 0; i < 500 && rounds.Threads() > 1; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    CHECK(rounds.Threads() == 1);
}

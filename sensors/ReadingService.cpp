// The watching side of ReadingProcess: what corvatine-sensors --watch does.

#include "sensors/ReadingProcess.h"
#include "sensors/SensorText.h"

#include <array>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace corvatine {

namespace fs = std::filesystem;

namespace {

/// The blocks of keys read from the other process, the last one kept.
struct Requests {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<std::vector<std::string>> pending;
    /// The rounds taken now, woken when new keys come so they are taken at once.
    std::shared_ptr<ReadingRounds> rounds;
};

void ReadRequests(const std::shared_ptr<Requests>& requests, int input) {
    std::string received;
    std::vector<std::string> block;
    std::array<char, 4096> chunk{};
    for (;;) {
        const ssize_t count = ::read(input, chunk.data(), chunk.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            // The other process is gone: nobody looks. Reads still in the hardware are left
            // to the kernel; nothing here waits for them.
            ::_exit(0);
        }
        received.append(chunk.data(), static_cast<std::size_t>(count));
        std::size_t start = 0;
        for (std::size_t end; (end = received.find('\n', start)) != std::string::npos;
             start = end + 1) {
            if (end == start) {
                std::shared_ptr<ReadingRounds> rounds;
                {
                    const std::lock_guard lock(requests->mutex);
                    requests->pending = std::move(block);
                    block.clear();
                    requests->arrived.notify_all();
                    rounds = requests->rounds;
                }
                if (rounds) {
                    rounds->Wake();
                }
            } else {
                block.push_back(
                    UnescapedField(std::string_view(received).substr(start, end - start)));
            }
        }
        received.erase(0, start);
    }
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

void ServeReadings(const std::shared_ptr<LiveSensors>& sensors, int input, int output,
                   ReadingRounds::Timing timing) {
    std::string limits;
    for (const LiveSensorInfo& info : sensors->List()) {
        if (info.warning || info.critical) {
            limits += LimitsLine({info.key, info.warning, info.critical});
            limits += '\n';
        }
    }
    if (!WriteAll(output, limits)) {
        ::_exit(0);
    }
    auto requests = std::make_shared<Requests>();
    std::thread(ReadRequests, requests, input).detach();

    struct Taken {
        std::mutex mutex;
        std::vector<LiveReading> readings;
    };
    std::vector<std::string> keys;
    std::vector<std::optional<std::size_t>> places;
    std::shared_ptr<Taken> readings;
    std::shared_ptr<ReadingRounds> rounds;
    bool taken = false;
    for (;;) {
        std::optional<std::vector<std::string>> asked;
        {
            const std::lock_guard lock(requests->mutex);
            asked.swap(requests->pending);
        }
        if (asked) {
            {
                const std::lock_guard lock(requests->mutex);
                requests->rounds.reset();
            }
            rounds.reset();
            keys = std::move(*asked);
            places.clear();
            std::vector<std::size_t> read;
            for (const std::string& key : keys) {
                places.push_back(sensors->Find(key));
                if (places.back()) {
                    read.push_back(*places.back());
                    places.back() = read.size() - 1;
                }
            }
            // Shared with the reading threads, which a read that never comes back may keep.
            readings = std::make_shared<Taken>();
            readings->readings.resize(read.size());
            taken = false;
            rounds = std::make_shared<ReadingRounds>(
                read.size(),
                [sensors, read, taken = readings](std::size_t k) {
                    LiveReading reading = sensors->Read(read[k]);
                    std::string text = reading.text;
                    const std::lock_guard lock(taken->mutex);
                    taken->readings[k] = std::move(reading);
                    return text;
                },
                timing);
            const std::lock_guard lock(requests->mutex);
            requests->rounds = rounds;
        }
        if (rounds) {
            // Readings asked for anew are taken at once, not after the rest of a period.
            const auto askedAgain = [&requests] {
                const std::lock_guard lock(requests->mutex);
                return requests->pending.has_value();
            };
            const bool round = rounds->WaitForRound(timing.period, askedAgain);
            if (!round && askedAgain()) {
                continue;
            }
            taken = round || taken;
        } else {
            std::unique_lock lock(requests->mutex);
            if (requests->arrived.wait_for(lock, timing.period,
                                           [&] { return requests->pending.has_value(); })) {
                continue;
            }
        }
        std::string round;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            LiveReading reading{std::string(kNotReadMark), std::nullopt, ReadingFlag::NotRead};
            if (places[i]) {
                reading.text = rounds->Latest(*places[i]);
                const std::lock_guard lock(readings->mutex);
                const LiveReading& last = readings->readings[*places[i]];
                if (last.text == reading.text) {
                    reading = last;
                }
            }
            round += RoundLine(keys[i], reading);
            round += '\n';
        }
        round += taken ? kRoundTaken : kRoundUnfinished;
        round += '\n';
        if (!WriteAll(output, round)) {
            ::_exit(0);
        }
    }
}

fs::path ReadingProgramBesideThis() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path() / "corvatine-sensors";
}

std::vector<std::string> WatchArguments(const fs::path& procRoot,
                                        const std::vector<fs::path>& configFiles,
                                        std::chrono::milliseconds firstRound) {
    std::vector<std::string> arguments{"--watch", "--proc", procRoot.string()};
    for (const fs::path& file : configFiles) {
        arguments.push_back("--config");
        arguments.push_back(file.string());
    }
    if (firstRound.count() > 0) {
        arguments.push_back("--first-round");
        arguments.push_back(std::to_string(firstRound.count()));
    }
    return arguments;
}

} // namespace corvatine

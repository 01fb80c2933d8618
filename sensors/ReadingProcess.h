#pragma once

#include "sensors/LiveSensors.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvatine {

/// The hardware's readings taken in a process of their own (corvatine-sensors --watch), so
/// that a read the kernel cannot interrupt holds that process only: this one may end
/// whenever it likes, leaving it behind. The process is told which readings to take, by
/// their keys, and sends a round of their latest readings each period; one that has sent
/// nothing for a while is killed and replaced, its readings showing as not read meanwhile.
/// Nothing here waits for the hardware.
class ReadingProcess {
public:
    using Clock = std::chrono::steady_clock;

    struct Timing {
        /// How long the process may send nothing before it is taken for stuck and replaced.
        Clock::duration silence = std::chrono::seconds(4);
        /// The time between the end of a process and the start of the next; twice as long
        /// each time one ends that never sent a round, up to a minute.
        Clock::duration restart = std::chrono::seconds(1);
    };

    /// Starts `program` with `arguments` (no shell, nothing looked up in PATH), its standard
    /// input and output pipes to this process, its standard error /dev/null, no other file of
    /// this process open, and of the environment only the locale's and the time zone's
    /// variables.
    ReadingProcess(std::filesystem::path program, std::vector<std::string> arguments,
                   Timing timing);
    ReadingProcess(std::filesystem::path program, std::vector<std::string> arguments)
        : ReadingProcess(std::move(program), std::move(arguments), Timing{}) {}
    /// Kills the process and does not wait for it: a process stuck in a read ends when the
    /// read does.
    ~ReadingProcess();
    ReadingProcess(const ReadingProcess&) = delete;
    ReadingProcess& operator=(const ReadingProcess&) = delete;

    /// The readings each round holds from now on.
    void Read(std::vector<std::string> keys);

    /// The latest reading of `key`: an empty text before its first read, not read while the
    /// process does not answer.
    LiveReading Latest(const std::string& key) const;

    /// The hardware's own limits of `key` (warning, critical) as the process read them at its
    /// listing; nothing before it has told them, or where the hardware has none.
    std::pair<std::optional<double>, std::optional<double>> Limits(const std::string& key) const;

    /// Waits until a round has come in in which every reading asked for had its turn, or
    /// `timeout` passed; whether one has.
    bool WaitForRound(Clock::duration timeout);

    /// How many processes were started so far, and the one running now (0: none).
    unsigned Started() const;
    int Running() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

/// A key, or a reading's text, as one field of a line: backslash, tab and line end escaped.
std::string EscapedField(std::string_view text);
std::string UnescapedField(std::string_view field);

/// The line that ends a round: one in which every reading asked for had its turn since they
/// were asked for (read, or past its deadline), or one sent before that.
inline constexpr std::string_view kRoundTaken = "=";
inline constexpr std::string_view kRoundUnfinished = "-";

/// One reading as a line of a round, without its line end: key, flag, value and text,
/// tab-separated.
std::string RoundLine(std::string_view key, const LiveReading& reading);
/// The key and the reading of a round's line; nothing for a line that is none.
std::optional<std::pair<std::string, LiveReading>> ParseRoundLine(std::string_view line);

/// A reading's limits as the line the process sends once, before its first round: "!", the
/// key, the warning and the critical limit, tab-separated, each limit empty where there is
/// none.
struct ReadingLimits {
    std::string key;
    std::optional<double> warning;
    std::optional<double> critical;
};
std::string LimitsLine(const ReadingLimits& limits);
std::optional<ReadingLimits> ParseLimitsLine(std::string_view line);

/// The watching mode of corvatine-sensors: reads blocks of keys on `input` (a key a line,
/// a block ended by an empty line) and writes the limits of every reading that has some
/// (LimitsLine lines), then, once a period, a round of the latest
/// readings of the last block's keys to `output` (RoundLine lines, then kRoundTaken or
/// kRoundUnfinished). The readings are taken on threads of their own, each within
/// `timing.deadline`. Ends the process, without waiting for a read still in the hardware, when
/// `input` ends or `output` is closed.
[[noreturn]] void ServeReadings(const std::shared_ptr<LiveSensors>& sensors, int input, int output,
                                ReadingRounds::Timing timing = {});

/// The watching program of this installation: corvatine-sensors beside the running program.
std::filesystem::path ReadingProgramBesideThis();

/// The arguments of the watching mode: the process's /proc under `procRoot`, libsensors
/// configured by `configFiles`, its first round `firstRound` after its start, so that CPU
/// use has a share to show (none: at once, CPU use showing from the second round on).
std::vector<std::string> WatchArguments(const std::filesystem::path& procRoot,
                                        const std::vector<std::filesystem::path>& configFiles,
                                        std::chrono::milliseconds firstRound = {});

} // namespace corvatine

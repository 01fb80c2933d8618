/*
 * Runs a child program that reads the sensors, and talks to it through two pipes carrying lines of
 * escaped, tab-separated fields. A detached thread in Run owns the child's life: it starts it,
 * sends the block of wanted keys, takes in the rounds, and kills and replaces a child that ends or
 * falls silent. The public methods only touch the shared State under its mutex and wake that
 * thread with a byte on a pipe, so none of them waits on the child except WaitForRound, which has
 * a timeout. Run gives up the mutex only while it polls, which is why the descriptors it reads and
 * writes under the lock must not block. The line functions come in pairs, and a change to a writer
 * needs the same change in its parser.
 */
#include "sensors/ReadingProcess.h"
#include "sensors/SensorText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvatine {

namespace fs = std::filesystem;

namespace {

// As much as a Linux pipe holds by default, so one read can usually empty it.
constexpr std::size_t kReadChunk = 64 * 1024;

/// The longest wait before a process that never answered is started again.
constexpr auto kLongestRestart = std::chrono::minutes(1);

// The letters must match the table in FlagOfLetter. The switch has no default, so that a compiler
// can warn when a new flag is left out here.
char FlagLetter(ReadingFlag flag) {
    switch (flag) {
    case ReadingFlag::None:
        break;
    case ReadingFlag::Alarm:
        return 'A';
    case ReadingFlag::Fault:
        return 'F';
    case ReadingFlag::NotRead:
        return 'U';
    case ReadingFlag::NoValue:
        return 'N';
    }
    return '-';
}

// Gives nothing for an unknown letter or for a field that is not exactly one character, so that
// ParseRoundLine refuses the whole line.
std::optional<ReadingFlag> FlagOfLetter(std::string_view letter) {
    static constexpr std::array<std::pair<char, ReadingFlag>, 5> kFlags{{
        {'-', ReadingFlag::None},
        {'A', ReadingFlag::Alarm},
        {'F', ReadingFlag::Fault},
        {'U', ReadingFlag::NotRead},
        {'N', ReadingFlag::NoValue},
    }};
    if (letter.size() != 1) {
        return std::nullopt;
    }
    const auto found =
        std::ranges::find(kFlags, letter.front(), &std::pair<char, ReadingFlag>::first);
    return found == kFlags.end() ? std::nullopt : std::optional(found->second);
}

// Setting the descriptor to -1 makes a second call harmless: the number may by then belong to
// another file.
void CloseIfOpen(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

/// Moves `fd` past the standard files' numbers, where it is one of them.
void KeepAboveStandardFiles(int& fd) {
    if (fd > STDERR_FILENO) {
        return;
    }
    // Takes the lowest free number from 3 up, so a descriptor 1 becomes 3 or higher. The copy
    // closes on exec like the one it replaces.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    fd = moved;
}

/// Closes every descriptor from `first` on, in a child between fork and exec.
void CloseFrom(int first) {
#ifdef SYS_close_range
    // Closes the whole range in one call. A kernel without it returns an error, and the loop below
    // does the work instead.
    if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 0U) == 0) {
        return;
    }
#endif
    const long limit = ::sysconf(_SC_OPEN_MAX);
    // The bound of 65536 keeps a very high descriptor limit from holding up the start of the
    // child.
    for (long fd = first; fd < std::min(limit, 65536L); ++fd) {
        ::close(static_cast<int>(fd));
    }
}

void AppendNumber(std::string& line, const std::optional<double>& value) {
    if (value) {
        std::array<char, 32> number{};
        // Without a format, to_chars writes the shortest digits that read back as the same double
        // and ignores the locale, so 42.5 is "42.5" everywhere. 32 characters are enough for any
        // double.
        const auto end = std::to_chars(number.data(), number.data() + number.size(), *value);
        line.append(number.data(), end.ptr);
    }
}

/// A number field: empty for nothing; false when it is no number.
bool ParseNumber(std::string_view field, std::optional<double>& value) {
    value.reset();
    if (field.empty()) {
        return true;
    }
    double number = 0;
    const auto end = field.data() + field.size();
    const auto parsed = std::from_chars(field.data(), end, number);
    // The number must fill the whole field: "12x" parses as 12 but stops before the end, and is
    // refused.
    if (parsed.ec != std::errc() || parsed.ptr != end) {
        return false;
    }
    value = number;
    return true;
}

// First field of a limits line; TakeLines tells limits from readings by it.
constexpr std::string_view kLimitsMark = "!";

/// A line's four tab-separated fields, the last one taking the rest; nothing for fewer.
std::optional<std::array<std::string_view, 4>> FourFields(std::string_view line) {
    std::array<std::string_view, 4> fields;
    // Only the first three tabs split the line: "a", "A", "1" and "b" joined by tabs give four
    // fields, and a further tab would stay in the last one.
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            return std::nullopt;
        }
        fields[i] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    fields[3] = line;
    return fields;
}

} // namespace

// Keeps a tab or line end inside a key or text from being taken for a separator. The backslash is
// doubled too, since otherwise a text holding a backslash followed by t would come back as a tab.
std::string EscapedField(std::string_view text) {
    std::string field;
    field.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\':
            field += "\\\\";
            break;
        case '\t':
            field += "\\t";
            break;
        case '\n':
            field += "\\n";
            break;
        default:
            field += c;
        }
    }
    return field;
}

std::string UnescapedField(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (field[i] != '\\' || i + 1 == field.size()) {
            text += field[i];
            continue;
        }
        const char next = field[++i];
        // Any character other than t and n stands for itself, which also turns a doubled backslash
        // back into one.
        text += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    }
    return text;
}

// An alarm on key "cpu" with value 91.5 and text "hot" gives the fields cpu, A, 91.5 and hot.
// Without a value the third field is empty, but its tabs stay, so there are still four fields.
std::string RoundLine(std::string_view key, const LiveReading& reading) {
    std::string line = EscapedField(key);
    line += '\t';
    line += FlagLetter(reading.flag);
    line += '\t';
    AppendNumber(line, reading.value);
    line += '\t';
    line += EscapedField(reading.text);
    return line;
}

std::optional<std::pair<std::string, LiveReading>> ParseRoundLine(std::string_view line) {
    const std::optional<std::array<std::string_view, 4>> split = FourFields(line);
    if (!split) {
        return std::nullopt;
    }
    const std::array<std::string_view, 4>& fields = *split;
    const auto flag = FlagOfLetter(fields[1]);
    // The fields are split before they are unescaped, so escaped tabs cannot shift them. An empty
    // key is refused.
    if (fields[0].empty() || !flag) {
        return std::nullopt;
    }
    LiveReading reading{UnescapedField(fields[3]), std::nullopt, *flag};
    if (!ParseNumber(fields[2], reading.value)) {
        return std::nullopt;
    }
    return std::pair{UnescapedField(fields[0]), std::move(reading)};
}

// With the mark in front this has four fields like a reading's line, so FourFields splits both.
// Without a critical limit the line ends in a tab, and the last field is empty.
std::string LimitsLine(const ReadingLimits& limits) {
    std::string line(kLimitsMark);
    line += '\t';
    line += EscapedField(limits.key);
    line += '\t';
    AppendNumber(line, limits.warning);
    line += '\t';
    AppendNumber(line, limits.critical);
    return line;
}

std::optional<ReadingLimits> ParseLimitsLine(std::string_view line) {
    const std::optional<std::array<std::string_view, 4>> split = FourFields(line);
    if (!split) {
        return std::nullopt;
    }
    const std::array<std::string_view, 4>& fields = *split;
    ReadingLimits limits;
    // The mark must be the whole first field here, while TakeLines only looks at how the line
    // starts.
    if (fields[0] != kLimitsMark || fields[1].empty() || !ParseNumber(fields[2], limits.warning) ||
        !ParseNumber(fields[3], limits.critical)) {
        return std::nullopt;
    }
    limits.key = UnescapedField(fields[1]);
    return limits;
}

struct ReadingProcess::State {
    State(fs::path programPath, std::vector<std::string> arguments, Timing times)
        : program(std::move(programPath)), timing(times) {
        argv.push_back(program.string());
        for (std::string& argument : arguments) {
            argv.push_back(std::move(argument));
        }
        // Only what the readings' texts depend on: the time of day's format and zone.
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string_view text = *variable;
            if (text.starts_with("LANG=") || text.starts_with("LC_") || text.starts_with("TZ=")) {
                passedEnvironment.emplace_back(text);
            }
        }
    }
    // Only the wake pipe is left to close here: Drop has closed the child's pipes before the last
    // owner lets go of the state.
    ~State() {
        CloseIfOpen(wakeFd[0]);
        CloseIfOpen(wakeFd[1]);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    /// Called on the process's own thread with the mutex held.
    void Start() {
        ++started;
        heardAt = Clock::now();
        // Where the start fails, the next is tried as after an end.
        droppedAt = heardAt;
        answered = false;
        // Starting from -1 lets the failure path below call CloseIfOpen on a pipe that was never
        // made.
        int requestPipe[2] = {-1, -1};
        int roundPipe[2] = {-1, -1};
        int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (nothing < 0 || ::pipe2(requestPipe, O_CLOEXEC) != 0) {
            CloseIfOpen(requestPipe[0]);
            CloseIfOpen(requestPipe[1]);
            ::close(nothing);
            return;
        }
        if (::pipe2(roundPipe, O_CLOEXEC) != 0) {
            ::close(requestPipe[0]);
            ::close(requestPipe[1]);
            ::close(nothing);
            return;
        }
        // Where this process's own standard files are closed, a descriptor made here may be
        // one of them, which the child's dup2 would leave to close on exec.
        for (int* fd : {&requestPipe[0], &roundPipe[1], &nothing}) {
            KeepAboveStandardFiles(*fd);
        }
        // The argument and environment arrays are built before the fork, because allocating memory
        // in the child of a process with threads could deadlock. They point into strings of this
        // state, which must not change until the fork.
        std::vector<char*> vector;
        for (std::string& argument : argv) {
            vector.push_back(argument.data());
        }
        vector.push_back(nullptr);
        std::vector<char*> environment;
        for (std::string& variable : passedEnvironment) {
            environment.push_back(variable.data());
        }
        environment.push_back(nullptr);
        // Taken before the fork, so that the child can compare it with its parent afterwards.
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only what is safe between fork and exec in a process of threads.
            ::dup2(requestPipe[0], STDIN_FILENO);
            ::dup2(roundPipe[1], STDOUT_FILENO);
            ::dup2(nothing, STDERR_FILENO);
            // The dup2 calls must come first: this closes the originals of the three files along
            // with everything else from 3 on.
            CloseFrom(STDERR_FILENO + 1);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // If the parent ended before prctl took effect, its death signal would never come, so
            // the child checks and ends itself. On Linux that signal follows the thread that
            // forked, so Start belongs on Run's thread, which lasts as long as the child is
            // wanted.
            if (::getppid() != parent) {
                ::_exit(1);
            }
            // Blocked and ignored signals are inherited across exec, so the mask is emptied and
            // SIGPIPE set back to its default for the new program.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGPIPE, SIG_DFL);
            ::execve(vector.front(), vector.data(), environment.data());
            ::_exit(127);
        }
        ::close(requestPipe[0]);
        ::close(roundPipe[1]);
        ::close(nothing);
        if (pid < 0) {
            ::close(requestPipe[1]);
            ::close(roundPipe[0]);
            return;
        }
        // From here on Run sees a running child. The returns above leave it at 0, so that another
        // start is tried after restartAfter.
        child = pid;
        requestFd = requestPipe[1];
        roundFd = roundPipe[0];
        ::fcntl(requestFd, F_SETFL, O_NONBLOCK);
        ::fcntl(roundFd, F_SETFL, O_NONBLOCK);
        // A half line left by the process before must not be joined to the first line of this one.
        received.clear();
        inRound.clear();
        // What the process before took is no news: not read, until this one tells.
        latest.clear();
        // A new process knows no keys yet, so it gets the whole current block, even when Read was
        // called long before.
        pendingRequest = RequestBlock();
    }

    // One escaped key a line, then an empty line: keys "a" and "b" give a, b and an empty line,
    // and no keys give the empty line alone. Escaping keeps a line end within a key from ending
    // the block early.
    std::string RequestBlock() const {
        std::string block;
        for (const std::string& key : keys) {
            block += EscapedField(key) + '\n';
        }
        return block + '\n';
    }

    /// Kills the process, without waiting for it; it is reaped later.
    void Drop() {
        // The restart delay counts from here. The mutex must be held, as both Run and the
        // destructor call this.
        droppedAt = Clock::now();
        if (child > 0) {
            ::kill(child, SIGKILL);
            unreaped.push_back(child);
            child = 0;
        }
        CloseIfOpen(requestFd);
        CloseIfOpen(roundFd);
        pendingRequest.clear();
        received.clear();
    }

    // With WNOHANG, waitpid returns 0 while the process still runs, and only those stay in the
    // list. A process stuck in the kernel is thus asked about again each turn, without blocking.
    void Reap() {
        std::erase_if(unreaped, [](pid_t pid) {
            int status = 0;
            return ::waitpid(pid, &status, WNOHANG) != 0;
        });
    }

    // Handles the complete lines and leaves an unfinished one in the buffer for the next read: of
    // "=", a line end and "cpu", the round's end is taken and "cpu" stays.
    void TakeLines() {
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = received.find('\n', start);
            if (end == std::string::npos) {
                break;
            }
            const std::string_view line(received.data() + start, end - start);
            if (line == kRoundTaken || line == kRoundUnfinished) {
                // Only the end of a round counts as a sign of life. A process that sends readings
                // but never ends a round is replaced like a silent one.
                heardAt = Clock::now();
                answered = true;
                ++rounds;
                // A round already under way when Read changed the keys may end as taken for the
                // old ones, so each key wanted now must also have had a line in it. With no keys,
                // a taken round is complete at once.
                roundComplete =
                    line == kRoundTaken && std::ranges::all_of(keys, [&](const std::string& key) {
                        return inRound.contains(key);
                    });
                inRound.clear();
                wake.notify_all();
            } else if (line.starts_with(kLimitsMark)) {
                if (auto parsed = ParseLimitsLine(line)) {
                    limits[parsed->key] = {parsed->warning, parsed->critical};
                }
            } else if (auto parsed = ParseRoundLine(line)) {
                inRound.insert(parsed->first);
                // Stored as each line arrives, not at the round's end, so Latest may show new
                // readings beside those of the round before.
                latest[std::move(parsed->first)] = std::move(parsed->second);
            }
            start = end + 1;
        }
        received.erase(0, start);
    }

    /// Reads what the process sent; false once it ended.
    bool Receive() {
        std::array<char, kReadChunk> chunk{};
        for (;;) {
            // The descriptor must be non-blocking, as this loop reads until nothing is left while
            // holding the mutex.
            const ssize_t count = ::read(roundFd, chunk.data(), chunk.size());
            if (count > 0) {
                received.append(chunk.data(), static_cast<std::size_t>(count));
                continue;
            }
            if (count < 0 && errno == EINTR) {
                continue;
            }
            // Done before the result is given, so that lines sent just before the process ended
            // still count.
            TakeLines();
            // Only an empty pipe means the process is still there; end of file or another error
            // reports it gone.
            return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }

    /// Writes what can be written of the request now; false once the process is gone.
    bool SendRequest() {
        while (!pendingRequest.empty()) {
            const ssize_t written =
                ::write(requestFd, pendingRequest.data(), pendingRequest.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                // A full pipe is no failure: the rest stays in pendingRequest, and Run polls until
                // there is room again.
                return errno == EAGAIN || errno == EWOULDBLOCK;
            }
            pendingRequest.erase(0, static_cast<std::size_t>(written));
        }
        return true;
    }

    // Each turn starts a process if one is due, polls, takes in and sends what it can, drops a
    // dead or silent process, and reaps. The mutex is held throughout, except around the poll.
    static void Run(const std::shared_ptr<State>& self) {
        State& s = *self;
        std::unique_lock lock(s.mutex);
        while (!s.stopping) {
            Clock::time_point now = Clock::now();
            if (s.child == 0 && now - s.droppedAt >= s.restartAfter) {
                s.Start();
            }
            std::array<pollfd, 3> watched{};
            nfds_t count = 0;
            watched[count++] = {s.wakeFd[0], POLLIN, 0};
            if (s.roundFd >= 0) {
                watched[count++] = {s.roundFd, POLLIN, 0};
            }
            // Watched only while something is left to send: a pipe with room is always writable,
            // and the poll would return at once every time.
            if (s.requestFd >= 0 && !s.pendingRequest.empty()) {
                watched[count++] = {s.requestFd, POLLOUT, 0};
            }
            // The next thing due: the end of the allowed silence while a process runs, otherwise
            // the next start.
            const Clock::duration wait = s.child > 0 ? s.heardAt + s.timing.silence - now
                                                     : s.droppedAt + s.restartAfter - now;
            // The cast cuts off fractions, so 250.4 ms become 250, and the added 1 keeps the
            // thread from waking just too early. The lower bound turns an overdue time into 1 ms,
            // as a negative timeout would wait forever; the upper one has killed processes checked
            // about once a second.
            const int timeout = static_cast<int>(std::clamp<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(wait).count() + 1, 1, 1000));
            lock.unlock();
            ::poll(watched.data(), count, timeout);
            lock.lock();
            std::array<char, 64> drained{};
            // Empties the pipe, so that many wakes during one poll cost a single turn.
            while (::read(s.wakeFd[0], drained.data(), drained.size()) > 0) {
            }
            // Asked again after the poll, since the destructor may have dropped the process while
            // the mutex was free.
            bool alive = s.child > 0;
            if (alive && !s.Receive()) {
                alive = false;
            }
            if (alive && !s.SendRequest()) {
                alive = false;
            }
            now = Clock::now();
            // With a restart time of 1 s, processes that never finish a round are followed after
            // 2, 4, 8, 16, 32 and then 60 seconds. One that had answered brings the delay back to
            // 1 s.
            if (s.child > 0 && (!alive || now - s.heardAt > s.timing.silence)) {
                // One that never answered may be stuck at its start, for good: each one
                // more waits twice as long, so that few are left behind.
                s.restartAfter =
                    s.answered ? s.timing.restart
                               : std::min<Clock::duration>(2 * s.restartAfter, kLongestRestart);
                s.Drop();
                s.wake.notify_all();
            }
            s.Reap();
        }
    }

    // Makes the poll in Run return. The result can be ignored: when the pipe is full, it already
    // holds bytes that wake the thread.
    void Wake() const {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd[1], &byte, 1);
    }

    mutable std::mutex mutex;
    std::condition_variable wake;
    fs::path program;
    std::vector<std::string> argv;
    std::vector<std::string> passedEnvironment;
    const Timing timing;
    std::vector<std::string> keys;
    // Readings of the current process by unescaped key; emptied at each start.
    std::map<std::string, LiveReading> latest;
    // Warning and critical limit by key. Unlike the readings, these are kept when the process is
    // replaced.
    std::map<std::string, std::pair<std::optional<double>, std::optional<double>>> limits;
    /// The keys of the round coming in.
    std::set<std::string> inRound;
    std::string pendingRequest;
    std::string received;
    // Killed processes that have not yet been waited for.
    std::vector<pid_t> unreaped;
    int wakeFd[2] = {-1, -1};
    int requestFd = -1;
    int roundFd = -1;
    // 0 while no process runs; the two pipe descriptors are then -1.
    pid_t child = 0;
    // When the current process was started or last ended a round, whichever is later.
    Clock::time_point heardAt{};
    Clock::time_point droppedAt{};
    Clock::duration restartAfter{};
    /// The process running has sent a round.
    bool answered = false;
    unsigned started = 0;
    unsigned rounds = 0;
    // Whether the last round held every key wanted now; Read clears it.
    bool roundComplete = false;
    bool stopping = false;
};

ReadingProcess::ReadingProcess(fs::path program, std::vector<std::string> arguments, Timing timing)
    : state_(std::make_shared<State>(std::move(program), std::move(arguments), timing)) {
    // Without the wake pipe no thread is started, so no process ever runs and Latest gives every
    // key as not read.
    if (::pipe2(state_->wakeFd, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    state_->restartAfter = timing.restart;
    // Set back by the full delay, so that the thread's first turn starts the process at once.
    state_->droppedAt = Clock::now() - timing.restart;
    // The thread holds its own share of the state, so it can be detached and outlive this object.
    std::thread(&State::Run, state_).detach();
}

ReadingProcess::~ReadingProcess() {
    const std::lock_guard lock(state_->mutex);
    // Set before the wake, so that Run leaves its loop after the current turn. The state is freed
    // by whichever of the thread and this object lets go last.
    state_->stopping = true;
    state_->Drop();
    state_->Wake();
}

void ReadingProcess::Read(std::vector<std::string> keys) {
    const std::lock_guard lock(state_->mutex);
    state_->keys = std::move(keys);
    // A round finished for the earlier keys must not satisfy a WaitForRound called after this.
    state_->roundComplete = false;
    // With no process running there is nothing to send to; Start builds the block from the keys
    // itself.
    if (state_->child > 0) {
        state_->pendingRequest = state_->RequestBlock();
    }
    state_->Wake();
}

LiveReading ReadingProcess::Latest(const std::string& key) const {
    const std::lock_guard lock(state_->mutex);
    // The age is checked here too, so a silent process shows as not read even before Run has
    // dropped it.
    if (state_->child == 0 || Clock::now() - state_->heardAt > state_->timing.silence) {
        return {std::string(kNotReadMark), std::nullopt, ReadingFlag::NotRead};
    }
    const auto found = state_->latest.find(key);
    if (found != state_->latest.end()) {
        return found->second;
    }
    // A missing reading has an empty text while the first process warms up, but the not-read mark
    // once a process has been replaced.
    const bool replaced = state_->started > 1;
    return {replaced ? std::string(kNotReadMark) : std::string(), std::nullopt,
            ReadingFlag::NotRead};
}

bool ReadingProcess::WaitForRound(Clock::duration timeout) {
    std::unique_lock lock(state_->mutex);
    // Returns at once when the last round was already complete. The condition is tested again at
    // each wake, as the thread also notifies for unfinished rounds and dropped processes.
    return state_->wake.wait_for(lock, timeout, [&] { return state_->roundComplete; });
}

std::pair<std::optional<double>, std::optional<double>>
ReadingProcess::Limits(const std::string& key) const {
    const std::lock_guard lock(state_->mutex);
    // An unknown key gives two empty limits, the same as a reading that has none.
    const auto found = state_->limits.find(key);
    return found == state_->limits.end() ? std::pair<std::optional<double>, std::optional<double>>{}
                                         : found->second;
}

unsigned ReadingProcess::Started() const {
    const std::lock_guard lock(state_->mutex);
    return state_->started;
}

int ReadingProcess::Running() const {
    const std::lock_guard lock(state_->mutex);
    return state_->child;
}

} // namespace corvatine

#include "output/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace corvatine::panel {

namespace {

using Clock = std::chrono::steady_clock;

std::string SystemError(int error) { return std::strerror(error); }

std::string KindOf(const struct stat& status) {
    if (S_ISREG(status.st_mode)) {
        return "a regular file";
    }
    if (S_ISDIR(status.st_mode)) {
        return "a directory";
    }
    if (S_ISFIFO(status.st_mode)) {
        return "a named pipe";
    }
    if (S_ISSOCK(status.st_mode)) {
        return "a socket";
    }
    if (S_ISBLK(status.st_mode)) {
        return "a block device";
    }
    return "a device that is no terminal";
}

class PosixSerialPort : public SerialPort {
public:
    explicit PosixSerialPort(int fd) : fd_(fd) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
            const int error = errno;
            ::close(fd_);
            throw LinkFailure(SystemError(error));
        }
        interruptRead_ = ends[0];
        interruptWrite_ = ends[1];
    }
    ~PosixSerialPort() override {
        ::close(fd_);
        ::close(interruptRead_);
        ::close(interruptWrite_);
    }
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    void write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds limit,
               const std::function<void()>& overdue) override {
        Clock::time_point deadline = Clock::now() + limit;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (written > 0) {
                done += static_cast<std::size_t>(written);
                continue;
            }
            if (written < 0 && errno != EAGAIN && errno != EINTR) {
                throw LinkFailure(SystemError(errno), done);
            }
            try {
                if (!wait(POLLOUT, deadline, overdue ? std::nullopt : std::optional(limit))) {
                    overdue();
                    deadline = Clock::time_point::max();
                }
            } catch (const LinkFailure& failure) {
                throw LinkFailure(failure.what(), done);
            }
        }
    }

    bool writesAtOnce() const override { return true; }

    std::size_t writeAtOnce(std::span<const std::uint8_t> bytes) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (written > 0) {
                done += static_cast<std::size_t>(written);
            } else if (written == 0 || errno == EAGAIN) {
                break;
            } else if (errno != EINTR) {
                throw LinkFailure(SystemError(errno), done);
            }
        }
        return done;
    }

    Bytes read(std::size_t count, std::chrono::milliseconds limit) override {
        const Clock::time_point deadline = Clock::now() + limit;
        Bytes got(count);
        std::size_t have = 0;
        while (have < count) {
            const ssize_t n = ::read(fd_, got.data() + have, count - have);
            if (n > 0) {
                have += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                throw LinkFailure(SystemError(errno));
            }
            if (Clock::now() >= deadline || !wait(POLLIN, deadline, std::nullopt)) {
                break;
            }
        }
        got.resize(have);
        return got;
    }

    void discardInput() override { ::tcflush(fd_, TCIFLUSH); }

    void interrupt() override {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(interruptWrite_, &byte, 1);
    }

    void clearInterrupt() override {
        char bytes[16];
        while (::read(interruptRead_, bytes, sizeof bytes) > 0) {
        }
    }

private:
    /// Waits until the port is ready for `events`. False when the deadline passes first,
    /// unless a `limit` was given to throw for; throws LinkFailure for a failed link or an
    /// interrupt.
    bool wait(short events, Clock::time_point deadline,
              std::optional<std::chrono::milliseconds> limit) {
        for (;;) {
            const auto left = deadline == Clock::time_point::max()
                                  ? std::chrono::milliseconds(-1)
                                  : std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - Clock::now());
            if (deadline != Clock::time_point::max() && left.count() <= 0) {
                if (limit) {
                    throw LinkFailure("a write waited longer than " +
                                      std::to_string(limit->count()) + " ms");
                }
                return false;
            }
            pollfd fds[2] = {{fd_, events, 0}, {interruptRead_, POLLIN, 0}};
            const int ready =
                ::poll(fds, 2, static_cast<int>(std::max<long long>(-1, left.count())));
            if (ready < 0 && errno != EINTR) {
                throw LinkFailure(SystemError(errno));
            }
            if (fds[1].revents != 0) {
                throw LinkFailure("the program is ending");
            }
            if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 &&
                (fds[0].revents & events) == 0) {
                throw LinkFailure("the device has gone");
            }
            if ((fds[0].revents & events) != 0) {
                return true;
            }
        }
    }

    int fd_;
    int interruptRead_ = -1;
    int interruptWrite_ = -1;
};

} // namespace

std::unique_ptr<SerialPort> OpenSerialPort(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw LinkFailure(SystemError(errno));
    }
    // Nothing else is opened: a pipe could make the open wait, a file is no panel.
    if (!S_ISCHR(status.st_mode)) {
        throw LinkFailure("it is " + KindOf(status) + ", not a serial port");
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw LinkFailure(SystemError(errno));
    }
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        ::close(fd);
        throw LinkFailure("it is a device that is no serial port");
    }
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B115200);
    ::cfsetospeed(&settings, B115200);
    settings.c_cflag |= CLOCAL | CREAD | CRTSCTS;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
        const int error = errno;
        ::close(fd);
        throw LinkFailure(SystemError(error));
    }
    return std::make_unique<PosixSerialPort>(fd);
}

std::string PortIdentity(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return {};
    }
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + ":" +
           std::to_string(status.st_rdev) + ":" + std::to_string(status.st_ctim.tv_sec) + "." +
           std::to_string(status.st_ctim.tv_nsec);
}

} // namespace corvatine::panel

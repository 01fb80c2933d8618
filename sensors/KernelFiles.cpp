#include "sensors/KernelFiles.h"

#include <cerrno>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvatine {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/// Opens a file for reading without letting a FIFO or device stall the caller; -1 unless it
/// is a regular file.
int OpenRegularFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// Reads from the start of an open file; a read at offset 0 makes sysfs and procfs produce
/// the attribute afresh. One read: an attribute comes whole, and of the larger /proc files
/// only the first lines are wanted.
std::optional<std::string> ReadFromStart(int fd, std::size_t limit) {
    std::string text(limit, '\0');
    ssize_t got = 0;
    do {
        got = ::pread(fd, text.data(), limit, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(got));
    return text;
}

} // namespace

std::optional<std::string> ReadKernelFile(const std::filesystem::path& file, std::size_t limit) {
    const FileDescriptor fd(OpenRegularFile(file));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    return ReadFromStart(fd.get(), limit);
}

KernelAttribute::KernelAttribute(std::filesystem::path file) : file_(std::move(file)) {}

KernelAttribute::~KernelAttribute() { Close(); }

KernelAttribute::KernelAttribute(KernelAttribute&& other) noexcept
    : file_(std::move(other.file_)), fd_(std::exchange(other.fd_, -1)) {}

KernelAttribute& KernelAttribute::operator=(KernelAttribute&& other) noexcept {
    if (this != &other) {
        Close();
        file_ = std::move(other.file_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

std::optional<std::string> KernelAttribute::Read(std::size_t limit) {
    if (fd_ >= 0) {
        if (auto text = ReadOpen(limit)) {
            return text;
        }
        Close();
    }
    return Open() ? ReadOpen(limit) : std::nullopt;
}

bool KernelAttribute::Open() {
    fd_ = OpenRegularFile(file_);
    return fd_ >= 0;
}

void KernelAttribute::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::optional<std::string> KernelAttribute::ReadOpen(std::size_t limit) const {
    auto text = ReadFromStart(fd_, limit);
    // Still readable through the open file, but no longer there under its name.
    struct stat info {};
    if (!text || ::fstat(fd_, &info) != 0 || info.st_nlink == 0) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::int64_t> ParseKernelInteger(std::string_view text) {
    std::size_t pos = 0;
    const bool negative = pos < text.size() && text[pos] == '-';
    if (negative) {
        ++pos;
    }
    const std::size_t digitsStart = pos;
    std::int64_t magnitude = 0;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        const int digit = text[pos] - '0';
        if (magnitude > (kMax - digit) / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (pos == digitsStart) {
        return std::nullopt;
    }
    for (; pos < text.size(); ++pos) {
        if (!IsSpace(text[pos])) {
            return std::nullopt;
        }
    }
    return negative ? -magnitude : magnitude;
}

std::string PrintableText(std::string_view text, std::size_t limit) {
    std::string out;
    bool pendingBlank = false;
    for (const char c : text) {
        if (out.size() >= limit) {
            break;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (IsSpace(c)) {
            pendingBlank = !out.empty();
            continue;
        }
        if (byte < 0x21 || byte > 0x7E) {
            continue;
        }
        if (pendingBlank) {
            if (out.size() + 1 >= limit) {
                break;
            }
            out += ' ';
            pendingBlank = false;
        }
        out += c;
    }
    return out;
}

} // namespace corvatine

#pragma once

#include <utility>

namespace corvatine::platform {

/// A POSIX file descriptor closed with its owner; -1 holds none.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    int get() const { return fd_; }
    /// Gives the descriptor up to a new owner, which closes it.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

} // namespace corvatine::platform

/*
 * Closes the held descriptor on destruction and before a move assignment takes over another.
 */
#include "platform/FileDescriptor.h"

#include <unistd.h>

namespace corvatine::platform {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Moving an object onto itself must not close the descriptor it keeps.
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

} // namespace corvatine::platform

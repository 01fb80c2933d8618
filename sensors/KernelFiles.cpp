#include "sensors/KernelFiles.h"

#include <cerrno>

#include <unistd.h>

#include "platform/RegularFile.h"

namespace corvatine {

namespace {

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
    const platform::OpenedFile opened = platform::OpenRegularFile(file);
    if (opened.outcome != platform::OpenOutcome::Opened) {
        return std::nullopt;
    }
    return ReadFromStart(opened.descriptor.get(), limit);
}

} // namespace corvatine

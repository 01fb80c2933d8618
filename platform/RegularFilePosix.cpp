/*
 * Opens a file first and judges its type from the open descriptor, so the file checked is the one
 * read afterwards, even if the path is replaced meanwhile. The functions that take a path all go
 * through OpenRegularFile and translate its outcome into their own result. OpenedFile holds the
 * descriptor until it goes out of scope, unless a stream takes it over.
 */
#include "platform/RegularFile.h"

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace corvatine::platform {

OpenedFile OpenRegularFile(const std::filesystem::path& file) {
    OpenedFile opened;
    opened.descriptor =
        FileDescriptor(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (opened.descriptor.get() < 0) {
        opened.outcome =
            errno == ENOENT || errno == ENOTDIR ? OpenOutcome::Missing : OpenOutcome::Failed;
    } else if (::fstat(opened.descriptor.get(), &opened.status) != 0) {
        opened.outcome = OpenOutcome::Failed;
    } else if (!S_ISREG(opened.status.st_mode)) {
        opened.outcome = OpenOutcome::NotRegular;
    } else {
        opened.outcome = OpenOutcome::Opened;
        return opened;
    }
    // Each outcome but Opened comes through here, so a caller never gets an open descriptor along
    // with a failure.
    opened.descriptor = FileDescriptor();
    return opened;
}

FileBytes ReadOpenFileWithin(int fd, const struct stat& status, std::uintmax_t limit) {
    // Checked before anything is allocated for the content; a file of exactly `limit` bytes
    // passes.
    if (static_cast<std::uintmax_t>(status.st_size) > limit) {
        return {ReadOutcome::TooLarge, {}};
    }
    FileBytes read{ReadOutcome::Read, {}};
    read.bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::array<char, 64 * 1024> chunk;
    // Reads until the end of the file rather than for st_size bytes: the file may have changed
    // size since, and some regular files, such as those under /proc, report a size of 0.
    for (;;) {
        const ssize_t count = ::read(fd, chunk.data(), chunk.size());
        if (count > 0) {
            read.bytes.append(chunk.data(), static_cast<std::size_t>(count));
            // It may have grown since.
            if (read.bytes.size() > limit) {
                return {ReadOutcome::TooLarge, {}};
            }
        } else if (count == 0) {
            return read;
        } else if (errno != EINTR) {
            // EINTR leads to another read; any other error drops the bytes gathered so far.
            return {ReadOutcome::Refused, {}};
        }
    }
}

FileBytes ReadFileWithin(const std::filesystem::path& file, std::uintmax_t limit) {
    const OpenedFile opened = OpenRegularFile(file);
    switch (opened.outcome) {
    case OpenOutcome::Opened:
        return ReadOpenFileWithin(opened.descriptor.get(), opened.status, limit);
    case OpenOutcome::Missing:
    case OpenOutcome::NotRegular:
        return {ReadOutcome::Missing, {}};
    case OpenOutcome::Failed:
        break;
    }
    return {ReadOutcome::Refused, {}};
}

bool RefusesReading(const std::filesystem::path& file) {
    const OpenedFile opened = OpenRegularFile(file);
    if (opened.outcome != OpenOutcome::Opened) {
        return opened.outcome == OpenOutcome::Failed;
    }
    // Reading one byte shows whether reads work at all, which a successful open does not prove. An
    // empty file gives a count of 0 and is not refused.
    char byte = 0;
    ssize_t count = 0;
    do {
        count = ::read(opened.descriptor.get(), &byte, 1);
    } while (count < 0 && errno == EINTR);
    return count < 0;
}

std::FILE* OpenRegularFileStream(const std::string& path) {
    OpenedFile opened = OpenRegularFile(path);
    if (opened.outcome != OpenOutcome::Opened) {
        return nullptr;
    }
    std::FILE* stream = ::fdopen(opened.descriptor.get(), "rb");
    if (stream != nullptr) {
        // The stream now owns the descriptor and fclose closes it, so `opened` must let go or it
        // would be closed twice. When fdopen fails, `opened` keeps it.
        opened.descriptor.release();
    }
    return stream;
}

} // namespace corvatine::platform

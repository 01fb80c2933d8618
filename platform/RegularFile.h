#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#ifndef _WIN32
#include <sys/stat.h>

#include "platform/FileDescriptor.h"
#endif

// Opening and reading files that must be regular files: a named pipe, a device or a
// directory found in their place is refused before anything reads from it, and opening it
// never waits (a named pipe without a writer would wait for one forever).
namespace corvatine::platform {

/// The most bytes a settings file, an administrator's defaults or a sensors configuration
/// may hold, as the hive file: a larger one is refused rather than read into memory.
inline constexpr std::uintmax_t kMaxReadFileBytes = 16 * 1024 * 1024;

enum class ReadOutcome {
    Read,
    Missing,  ///< no such file, or no regular file (a named pipe or a device is never waited on)
    Refused,  ///< it exists, but opening or reading it fails
    TooLarge, ///< more than the limit
};

struct FileBytes {
    ReadOutcome outcome = ReadOutcome::Missing;
    std::string bytes;
};

/// The whole content of `file`, read in one go, when it holds at most `limit` bytes.
/// On Windows a file another program holds without sharing it is waited for about three
/// seconds.
FileBytes ReadFileWithin(const std::filesystem::path& file,
                         std::uintmax_t limit = kMaxReadFileBytes);

/// ReadFileWithin's bytes, or nullopt when the file was not read.
inline std::optional<std::string> ReadFileBytes(const std::filesystem::path& file) {
    FileBytes read = ReadFileWithin(file);
    if (read.outcome != ReadOutcome::Read)
        return std::nullopt;
    return std::move(read.bytes);
}

/// True when `file` exists but opening or reading it fails; a missing file, or one that is
/// no regular file, is not refused but reads as no file.
bool RefusesReading(const std::filesystem::path& file);

/// The file at `path` opened for reading in binary, or null when it cannot be opened or is
/// anything but a regular file. On Windows `path` is UTF-8, so any name opens whatever the
/// ANSI code page, and another program may go on writing, renaming or deleting the file
/// while it is read.
std::FILE* OpenRegularFileStream(const std::string& path);

#ifndef _WIN32

enum class OpenOutcome {
    Opened,
    Missing,    ///< no such file, or a path through something that is no directory
    NotRegular, ///< opened, and found to be a named pipe, a device, a directory or a socket
    Failed,     ///< it exists, but opening it or learning its type fails
};

struct OpenedFile {
    OpenOutcome outcome = OpenOutcome::Failed;
    /// Open only when outcome is Opened.
    FileDescriptor descriptor;
    /// The open file's own status, which a path's may no longer be.
    struct stat status {};
};

/// Opens `file` read-only with O_NONBLOCK (the open cannot wait on a named pipe, and reads
/// of a regular file are the same without it), O_NOCTTY (a terminal found there never
/// becomes the program's) and O_CLOEXEC, and keeps it only when it is a regular file.
OpenedFile OpenRegularFile(const std::filesystem::path& file);

/// The content of an open regular file whose status is `status`, read to its end, when it
/// holds at most `limit` bytes then: TooLarge when the file is larger, or grows larger while
/// it is read, Refused when a read fails.
FileBytes ReadOpenFileWithin(int fd, const struct stat& status, std::uintmax_t limit);

#endif

} // namespace corvatine::platform

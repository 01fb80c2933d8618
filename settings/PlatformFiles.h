#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The file-system calls of the settings library, one implementation for POSIX systems
// and one for Windows.
namespace corvatine::detail {

enum class WriteAccess {
    Missing,  ///< no such file yet: a write creates it
    Writable, ///< a regular file that may be rewritten
    Refused,  ///< read-only, not a regular file, or its state cannot be learnt
};

WriteAccess ProbeWriteAccess(const std::filesystem::path& file);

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
FileBytes ReadFileWithin(const std::filesystem::path& file,
                         std::uintmax_t limit = kMaxReadFileBytes);

/// ReadFileWithin's bytes, or nullopt when the file was not read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& file);

/// True when `file` exists but opening or reading it fails; a missing file, or one that is
/// no regular file, is not refused but reads as no file.
bool RefusesReading(const std::filesystem::path& file);

#ifndef _WIN32
/// The home directory the password database gives the current user; empty when it gives
/// none.
std::filesystem::path PasswordDatabaseHome();
#endif

/// The file a write to `file` should change: `file` itself, or, when it is a symbolic
/// link, the file at the end of its links, whether that exists yet or not. nullopt for
/// links that go round in a loop or cannot be read.
std::optional<std::filesystem::path> FileBehindLinks(const std::filesystem::path& file);

/// Replaces `file` (created when missing) by a file holding `bytes`: a new temporary
/// file in the same directory is written, flushed to the disk and renamed over it, and
/// keeps the old file's permissions and, where the system allows, its owner and group (on
/// Windows: its security descriptor, attributes and streams, and a file another program
/// holds open is waited for about three seconds). Returns false when any step fails, leaving
/// `file` as it was and no temporary file behind; only where Windows' replacement has
/// taken the old file away and the new one still cannot be renamed into place, the new
/// one stays under its temporary name, as the one copy left.
bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view bytes);

/// A settings file that is neither UTF-8 nor UTF-16, as older editors write it, in UTF-8:
/// on Windows read in the ANSI code page, where the system's 8-bit strings are. Elsewhere
/// nothing: its bytes are kept as they are, file names there being bytes.
std::optional<std::string> AnsiToUtf8(std::string_view bytes);

/// UTF-8 text back in the ANSI code page; nothing where a character has no byte there.
std::optional<std::string> Utf8ToAnsi(std::string_view text);

/// Removes what ReplaceFileAtomically leaves beside `file` when the process is killed between
/// writing its temporary file and renaming it: files of its name pattern for `file`, regular,
/// the current user's (on Windows, where the directory is the user's own, any), last written
/// before `startedAt`, so none another running program is writing now. Only while `file`
/// itself exists, so that none of them is the one copy left.
void RemoveStaleTemporaries(const std::filesystem::path& file,
                            std::filesystem::file_time_type startedAt);

/// The full path of the running program's executable file.
std::filesystem::path ExecutablePath();

#ifdef _WIN32
/// The system's Program Files folders (the 64-bit one and the x86 one); a folder the system
/// does not report is left out.
std::vector<std::filesystem::path> ProgramFilesFolders();

/// The user's roaming application data folder (%APPDATA%); empty when the system reports none.
std::filesystem::path RoamingAppDataFolder();
#endif

} // namespace corvatine::detail

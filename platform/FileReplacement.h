#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// Writing a file so that a failure at any step leaves the old one as it was.
namespace corvatine::platform {

enum class WriteAccess {
    Missing,  ///< no such file yet: a write creates it
    Writable, ///< a regular file that may be rewritten
    Refused,  ///< read-only, not a regular file, or its state cannot be learnt
};

WriteAccess ProbeWriteAccess(const std::filesystem::path& file);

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

/// Removes what ReplaceFileAtomically leaves beside `file` when the process is killed between
/// writing its temporary file and renaming it: files of its name pattern for `file`, regular,
/// the current user's (on Windows, where the directory is the user's own, any), last written
/// before `startedAt`, so none another running program is writing now. Only while `file`
/// itself exists, so that none of them is the one copy left.
void RemoveStaleTemporaries(const std::filesystem::path& file,
                            std::filesystem::file_time_type startedAt);

} // namespace corvatine::platform

#pragma once

#include <filesystem>
#include <string>

// The names of the temporary files a replacement writes beside the file it replaces, shared
// by the replacement of each system and the clean-up of what a killed process left.
namespace corvatine::platform::detail {

// Tries this many names before giving up, in case other files already use them.
inline constexpr int kTemporaryNameAttempts = 100;

std::filesystem::path DirectoryOf(const std::filesystem::path& file);

/// A hidden name beside `file`, unique to this process and call.
std::filesystem::path TemporaryNameFor(const std::filesystem::path& file, unsigned long processId);

/// Whether `name` is one TemporaryNameFor gives `file`, for any process and call.
bool IsTemporaryNameFor(const std::string& name, const std::filesystem::path& file);

/// Whether a leftover temporary file may be removed as the current user's own.
bool OwnedByThisUser(const std::filesystem::path& file);

} // namespace corvatine::platform::detail

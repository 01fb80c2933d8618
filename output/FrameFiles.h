#pragma once

#include "shared/Frame.h"

#include <cstdint>
#include <filesystem>
#include <optional>

// The few file operations the frame file's rules rest on, for each system: the facts of a
// file without following a link, and a spare opened without following one.
namespace corvatine {

struct FileFacts {
    std::filesystem::file_type type = std::filesystem::file_type::none;
    std::uintmax_t size = 0;
    std::uintmax_t links = 0;
    /// Whether it belongs to the user the program runs as; files on systems without owners
    /// count as the user's.
    bool usersOwn = false;
};

/// What is at `path` itself, a link not followed; none when nothing is there. Throws
/// std::system_error for any other failure.
std::optional<FileFacts> FactsOf(const std::filesystem::path& path);

/// A spare frame file open for writing, closed with its owner.
class SpareFile {
public:
    /// Makes the file new when `make` (failing if anything is there by then), otherwise opens
    /// the one there; never through a link, and without waiting on a pipe or taking a device
    /// for a terminal. Throws std::system_error.
    SpareFile(const std::filesystem::path& path, bool make);
    ~SpareFile();
    SpareFile(const SpareFile&) = delete;
    SpareFile& operator=(const SpareFile&) = delete;

    /// The facts of the file opened, which may not be the one looked at before.
    FileFacts Facts() const;
    /// Writes the whole frame from the start of the file. Throws std::system_error.
    void Write(const ScreenFrame& frame);
    /// Throws std::system_error when the close reports a failure of the writes.
    void Close();

private:
    std::intptr_t handle_;
};

} // namespace corvatine

#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reading and writing INI ("profile") files by the rules of the Windows functions
// GetPrivateProfileStringA and WritePrivateProfileStringA, on any system. The functions
// are not named GetProfileString/WriteProfileString because <windows.h> defines those
// names as macros.
namespace corvatine {

/// A write to the settings file that the system refused; what() is
/// "Unable to write to <path>", with the path as the caller gave it.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The most characters (UTF-8 code points) a read returns: Windows callers read
/// through a 2048-byte buffer that keeps one byte for the terminating NUL.
inline constexpr std::size_t kMaxProfileValueLength = 2047;

/// The value of `key` in `section`, or `defaultValue` when the file, the section or
/// the key is missing. Names match without regard to ASCII case. The value loses its
/// leading and trailing blanks, then one pair of enclosing quotes ("..." or '...'),
/// and is cut to kMaxProfileValueLength. The file is UTF-8, or UTF-16 (little- or
/// big-endian) when it starts with that byte-order mark, or without one when its first
/// character is printable ASCII with a zero byte beside it (for little-endian, a tab or a
/// line end as well); the value is returned in UTF-8 either way. Lines end in CR LF, LF or
/// a CR alone. Never throws for the file's sake: a file
/// that cannot be read, or holds no INI text at all, gives the default.
std::string ReadProfileString(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view defaultValue);

/// A profile file read once, in one go, its keys then looked up in memory by the rules of
/// ReadProfileString. A file larger than platform::kMaxReadFileBytes (16 MiB) is not read.
class ProfileFileText {
public:
    enum class State { Read, Missing, Refused, TooLarge };

    static ProfileFileText Read(const std::filesystem::path& file);

    State state() const { return state_; }
    /// ReadProfileString's answer: `defaultValue` unless the file was read and has the key.
    std::string String(std::string_view section, std::string_view key,
                       std::string_view defaultValue) const;
    /// Every key of `section` and its value, in the file's order, as String finds them: the
    /// first section of that name, each value as String gives it. A key the section holds
    /// twice is listed twice; String answers with the first.
    std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;

    struct Parsed;

private:
    State state_ = State::Missing;
    std::shared_ptr<const Parsed> parsed_;
};

/// Sets `key` in `section` to `value`, creating the file, the section or the key when
/// missing. An existing key's line is rewritten where it stands; a new key follows the
/// last non-blank line of its section; a new section is appended to the file, after a
/// blank line unless the file is empty or already ends with one. All other bytes of the
/// file stay as they were, and new lines take the line ending most of the file's lines
/// use (for a new file: CRLF on Windows, LF elsewhere). A UTF-16 file is written back
/// whole in its own byte order, with its byte-order mark if it had one, `value`
/// converted from UTF-8.
///
/// The file is replaced atomically, so an interrupted write leaves the old file whole.
/// Throws SettingsError when the file or its directory refuses the write (the file then
/// is unchanged), and std::invalid_argument for a name or value that would not survive
/// as one INI line (a line break anywhere, "]" in the section, "=" in the key, a zero
/// byte in either name, or a key that is empty or starts with "[").
void StoreProfileString(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, std::string_view value);

struct ProfileEntry {
    std::string_view section;
    std::string_view key;
    std::string_view value;
};

/// StoreProfileString for every entry in turn, in one replacement of the file: either
/// all of them are written or, when refused, none. When the file (behind its links) does
/// not exist yet and `startFrom` names a readable file, the new file starts as a copy of
/// that one, so lines the program does not know carry over.
void StoreProfileStrings(const std::filesystem::path& file,
                         const std::vector<ProfileEntry>& entries,
                         const std::filesystem::path& startFrom = {});

/// True when `file` exists but the system refuses to let it be read (no permission, an
/// I/O error): what it holds is unknown, unlike a file that is missing, and it must not
/// be written over.
bool ProfileFileRefusesReading(const std::filesystem::path& file);

} // namespace corvatine

#include "settings/PlatformFiles.h"

#include <array>
#include <atomic>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvatine::detail {
namespace {

// Tries this many names before giving up, in case other files already use them.
constexpr int kTemporaryNameAttempts = 100;

std::filesystem::path DirectoryOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// A hidden name beside `file`, unique to this process and call.
std::filesystem::path TemporaryNameFor(const std::filesystem::path& file, unsigned long processId) {
    static std::atomic<unsigned long> counter{0};
    std::filesystem::path name = ".";
    name += file.filename();
    name += "." + std::to_string(processId) + "-" + std::to_string(counter++) + ".tmp";
    return DirectoryOf(file) / name;
}

// Whether `name` is one TemporaryNameFor gives `file`, for any process and call.
bool IsTemporaryNameFor(const std::string& name, const std::filesystem::path& file) {
    const std::string prefix = "." + file.filename().string() + ".";
    constexpr std::string_view kSuffix = ".tmp";
    if (!name.starts_with(prefix) || !name.ends_with(kSuffix))
        return false;
    const std::string_view numbers =
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
    const auto dash = numbers.find('-');
    const auto allDigits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return dash != std::string_view::npos && allDigits(numbers.substr(0, dash)) &&
           allDigits(numbers.substr(dash + 1));
}

bool OwnedByThisUser(const std::filesystem::path& file) {
#ifdef _WIN32
    (void)file;
    return true;
#else
    struct stat status {};
    return ::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_uid == ::geteuid();
#endif
}

} // namespace

void RemoveStaleTemporaries(const std::filesystem::path& file,
                            std::filesystem::file_time_type startedAt) {
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return;
    for (std::filesystem::directory_iterator it(DirectoryOf(file), error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& candidate = it->path();
        std::error_code entryError;
        if (!IsTemporaryNameFor(candidate.filename().string(), file) ||
            !it->is_regular_file(entryError) || it->is_symlink(entryError) ||
            !OwnedByThisUser(candidate))
            continue;
        const auto written = std::filesystem::last_write_time(candidate, entryError);
        if (!entryError && written < startedAt)
            std::filesystem::remove(candidate, entryError);
    }
}

std::optional<std::string> ReadFileBytes(const std::filesystem::path& file) {
    FileBytes read = ReadFileWithin(file);
    if (read.outcome != ReadOutcome::Read)
        return std::nullopt;
    return std::move(read.bytes);
}

std::optional<std::filesystem::path> FileBehindLinks(const std::filesystem::path& file) {
    // As many links as Linux follows in one path before it gives up with ELOOP.
    constexpr int kMaxLinks = 40;
    std::filesystem::path current = file;
    for (int followed = 0; followed <= kMaxLinks; ++followed) {
        std::error_code error;
        const auto status = std::filesystem::symlink_status(current, error);
        if (!std::filesystem::is_symlink(status))
            return current;
        const std::filesystem::path target = std::filesystem::read_symlink(current, error);
        if (error)
            return std::nullopt;
        current = target.is_absolute() ? target : DirectoryOf(current) / target;
    }
    return std::nullopt;
}

#ifdef _WIN32

FileBytes ReadFileWithin(const std::filesystem::path& file, std::uintmax_t limit) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return {ReadOutcome::Missing, {}};
    // Another program (an editor, a sync client) may hold the file without sharing it for a
    // while: about three seconds are waited out, as for the write.
    constexpr int kOpenAttempts = 60;
    constexpr DWORD kOpenRetryMilliseconds = 50;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 1; handle == INVALID_HANDLE_VALUE; ++attempt) {
        handle = CreateFileW(file.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            break;
        if (attempt == kOpenAttempts || GetLastError() != ERROR_SHARING_VIOLATION)
            return {ReadOutcome::Refused, {}};
        Sleep(kOpenRetryMilliseconds);
    }
    LARGE_INTEGER size{};
    FileBytes read{ReadOutcome::Read, {}};
    if (!GetFileSizeEx(handle, &size)) {
        read.outcome = ReadOutcome::Refused;
    } else if (static_cast<std::uintmax_t>(size.QuadPart) > limit) {
        read.outcome = ReadOutcome::TooLarge;
    } else {
        read.bytes.reserve(static_cast<std::size_t>(size.QuadPart));
        std::array<char, 64 * 1024> chunk;
        for (;;) {
            DWORD count = 0;
            if (!ReadFile(handle, chunk.data(), static_cast<DWORD>(chunk.size()), &count,
                          nullptr)) {
                read = {ReadOutcome::Refused, {}};
                break;
            }
            if (count == 0)
                break;
            read.bytes.append(chunk.data(), count);
            if (read.bytes.size() > limit) {
                read = {ReadOutcome::TooLarge, {}};
                break;
            }
        }
    }
    CloseHandle(handle);
    return read;
}

std::optional<std::string> AnsiToUtf8(std::string_view bytes) {
    if (bytes.empty())
        return std::string();
    const int size = static_cast<int>(bytes.size());
    const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    if (units <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), units);
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, text.data(), length, nullptr, nullptr);
    return text;
}

std::optional<std::string> Utf8ToAnsi(std::string_view text) {
    if (text.empty())
        return std::string();
    const int size = static_cast<int>(text.size());
    const int units =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (units <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), units);
    BOOL lost = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), units,
                                           nullptr, 0, nullptr, &lost);
    if (length <= 0 || lost)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), units, bytes.data(), length,
                        nullptr, nullptr);
    return bytes;
}

bool RefusesReading(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return false;
    std::ifstream in(file, std::ios::binary);
    return !in;
}

namespace {

bool WriteAll(HANDLE handle, std::string_view bytes) {
    constexpr std::size_t kMaxChunk = 1u << 30;
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(bytes.size() < kMaxChunk ? bytes.size() : kMaxChunk);
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr))
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

} // namespace

WriteAccess ProbeWriteAccess(const std::filesystem::path& file) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? WriteAccess::Missing
                   : WriteAccess::Refused;
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
        return WriteAccess::Refused;
    return WriteAccess::Writable;
}

namespace {

// An indexer, a virus scanner, a sync client or an editor may hold the file open for a
// while without letting others delete or rename it. About three seconds are waited out.
constexpr int kReplaceAttempts = 60;
constexpr DWORD kReplaceRetryMilliseconds = 50;

bool InUse(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_LOCK_VIOLATION || error == ERROR_UNABLE_TO_REMOVE_REPLACED ||
           error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
}

bool Missing(const std::filesystem::path& file) {
    return GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES &&
           GetLastError() == ERROR_FILE_NOT_FOUND;
}

// ReplaceFileW keeps the old file's security descriptor, attributes and streams; a file
// that does not exist yet is plainly renamed into place. The old file goes by way of a
// backup name of our own: without one, Wine leaves a file of its own behind on every
// failure. Every failure leaves both files under their own names, but one that has already
// renamed the old file to the backup, which is then put back.
bool MoveIntoPlace(const std::filesystem::path& temporary, const std::filesystem::path& file) {
    const std::filesystem::path backup = TemporaryNameFor(file, GetCurrentProcessId());
    for (int attempt = 1;; ++attempt) {
        if (Missing(file)) {
            if (MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_WRITE_THROUGH))
                return true;
        } else if (ReplaceFileW(file.c_str(), temporary.c_str(), backup.c_str(),
                                REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                nullptr, nullptr)) {
            DeleteFileW(backup.c_str());
            return true;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
            MoveFileExW(backup.c_str(), file.c_str(), 0);
        if (attempt == kReplaceAttempts || !InUse(error))
            return false;
        Sleep(kReplaceRetryMilliseconds);
    }
}

} // namespace

bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
    // The attributes a user may have set on the old file; the rest belong to the system.
    // ReplaceFileW would carry them over too, but Wine's does not.
    constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD oldAttributes = GetFileAttributesW(file.c_str());
    DWORD attributes =
        oldAttributes == INVALID_FILE_ATTRIBUTES ? 0 : oldAttributes & kKeptAttributes;
    if (attributes == 0)
        attributes = FILE_ATTRIBUTE_NORMAL;

    std::filesystem::path temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && handle == INVALID_HANDLE_VALUE;
         ++attempt) {
        temporary = TemporaryNameFor(file, GetCurrentProcessId());
        handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes,
                             nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    if (handle == INVALID_HANDLE_VALUE)
        return false;

    bool written = WriteAll(handle, bytes) && FlushFileBuffers(handle);
    written = CloseHandle(handle) && written;
    if (written && MoveIntoPlace(temporary, file))
        return true;
    // A replacement that failed after taking the old file away, and could not put it back,
    // leaves the new one as the only copy of the settings: it stays, under its temporary name.
    if (!written || !Missing(file))
        DeleteFileW(temporary.c_str());
    return false;
}

std::filesystem::path ExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                    "GetModuleFileNameW");
        // A path that fills the whole buffer may have been cut.
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

std::filesystem::path KnownFolder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    std::filesystem::path folder;
    if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK)
        folder = path;
    CoTaskMemFree(path);
    return folder;
}

} // namespace

std::vector<std::filesystem::path> ProgramFilesFolders() {
    std::vector<std::filesystem::path> folders;
    for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86}) {
        std::filesystem::path folder = KnownFolder(*id);
        if (!folder.empty())
            folders.push_back(std::move(folder));
    }
    return folders;
}

std::filesystem::path RoamingAppDataFolder() { return KnownFolder(FOLDERID_RoamingAppData); }

#else

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Makes the rename itself durable. Failing here cannot undo the rename, so it is not
// reported: the new content is in place either way.
void SyncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

FileBytes ReadFileWithin(const std::filesystem::path& file, std::uintmax_t limit) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {errno == ENOENT || errno == ENOTDIR ? ReadOutcome::Missing : ReadOutcome::Refused,
                {}};
    struct stat status {};
    FileBytes read;
    if (::fstat(fd, &status) != 0) {
        read.outcome = ReadOutcome::Refused;
    } else if (!S_ISREG(status.st_mode)) {
        read.outcome = ReadOutcome::Missing;
    } else if (static_cast<std::uintmax_t>(status.st_size) > limit) {
        read.outcome = ReadOutcome::TooLarge;
    } else {
        read.outcome = ReadOutcome::Read;
        read.bytes.reserve(static_cast<std::size_t>(status.st_size));
        std::array<char, 64 * 1024> chunk;
        for (;;) {
            const ssize_t count = ::read(fd, chunk.data(), chunk.size());
            if (count > 0) {
                read.bytes.append(chunk.data(), static_cast<std::size_t>(count));
                // It may have grown since.
                if (read.bytes.size() > limit) {
                    read = {ReadOutcome::TooLarge, {}};
                    break;
                }
            } else if (count == 0) {
                break;
            } else if (errno != EINTR) {
                read = {ReadOutcome::Refused, {}};
                break;
            }
        }
    }
    ::close(fd);
    return read;
}

std::optional<std::string> AnsiToUtf8(std::string_view) { return std::nullopt; }

std::optional<std::string> Utf8ToAnsi(std::string_view) { return std::nullopt; }

bool RefusesReading(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno != ENOENT && errno != ENOTDIR;
    struct stat status {};
    bool refused = false;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        char byte = 0;
        ssize_t count = 0;
        do {
            count = ::read(fd, &byte, 1);
        } while (count < 0 && errno == EINTR);
        refused = count < 0;
    }
    ::close(fd);
    return refused;
}

std::filesystem::path PasswordDatabaseHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return {};
    return found->pw_dir;
}

WriteAccess ProbeWriteAccess(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return errno == ENOENT ? WriteAccess::Missing : WriteAccess::Refused;
    if (!S_ISREG(status.st_mode))
        return WriteAccess::Refused;
    // No write bit for anyone is the read-only attribute of Windows, which binds even
    // administrators; access() alone would let root through.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(file.c_str(), W_OK) != 0)
        return WriteAccess::Refused;
    return WriteAccess::Writable;
}

bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
    struct stat old {};
    const bool replacing = ::stat(file.c_str(), &old) == 0;

    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && fd < 0; ++attempt) {
        temporary = TemporaryNameFor(file, static_cast<unsigned long>(::getpid()));
        // 0666 lets the umask decide a new file's permissions, as for any other file.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    // The owner and group go first, as a change of owner may clear mode bits. Only root may
    // give a file away, so for anyone else a differing owner stays theirs, as any editor
    // that saves by renaming leaves it.
    if (replacing && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Not root: the file becomes the writer's own, which is no reason to fail.
    }
    bool ok = (!replacing || ::fchmod(fd, old.st_mode & 0777) == 0) && WriteAll(fd, bytes) &&
              ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncDirectory(DirectoryOf(file));
    return true;
}

std::filesystem::path ExecutablePath() { return std::filesystem::read_symlink("/proc/self/exe"); }

#endif

} // namespace corvatine::detail

#include "platform/FileReplacement.h"

#include <windows.h>

#include "platform/TemporaryNames.h"

namespace corvatine::platform {

namespace detail {

// The directory is the user's own, so whoever wrote a leftover there, it may go.
bool OwnedByThisUser(const std::filesystem::path&) { return true; }

} // namespace detail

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
    const std::filesystem::path backup = detail::TemporaryNameFor(file, GetCurrentProcessId());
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
    for (int attempt = 0;
         attempt < detail::kTemporaryNameAttempts && handle == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = detail::TemporaryNameFor(file, GetCurrentProcessId());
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

} // namespace corvatine::platform

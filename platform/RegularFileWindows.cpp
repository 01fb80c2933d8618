/*
 * Reads files through Win32 handles opened with full sharing, so other programs can go on using
 * them. ReadFileWithin checks the type by path, waits out a sharing conflict, then gathers the
 * content in chunks under the size limit. OpenRegularFileStream instead checks the type on the
 * open handle and passes ownership on, from handle to descriptor to stream. Each step that fails
 * there closes whatever currently owns the file.
 */
#include "platform/RegularFile.h"

#include "unicode/WideText.h"

#include <array>
#include <fstream>
#include <system_error>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace corvatine::platform {

FileBytes ReadFileWithin(const std::filesystem::path& file, std::uintmax_t limit) {
    std::error_code error;
    // The error code overload does not throw: a path whose status cannot be read counts as
    // Missing, like a directory or an absent file.
    if (!std::filesystem::is_regular_file(file, error))
        return {ReadOutcome::Missing, {}};
    // Another program (an editor, a sync client) may hold the file without sharing it for a
    // while: about three seconds are waited out, as for a replacement of it.
    constexpr int kOpenAttempts = 60;
    // Sixty attempts have 59 pauses between them, so the longest wait is 59 x 50 ms = 2.95 s, plus
    // the time of the calls.
    constexpr DWORD kOpenRetryMilliseconds = 50;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 1; handle == INVALID_HANDLE_VALUE; ++attempt) {
        handle = CreateFileW(file.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            break;
        // Only a sharing violation is worth waiting for; another error, such as denied access, is
        // reported at once. The last attempt returns without a further pause.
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
                // Replacing the whole result also drops the bytes gathered so far, so content
                // comes only with the outcome Read.
                read = {ReadOutcome::Refused, {}};
                break;
            }
            if (count == 0)
                break;
            read.bytes.append(chunk.data(), count);
            // The size was checked before the loop, but other programs may write to the file while
            // it is read.
            if (read.bytes.size() > limit) {
                read = {ReadOutcome::TooLarge, {}};
                break;
            }
        }
    }
    // From the size query on, the code leaves the loop with a break rather than returning, so each
    // outcome reaches this close.
    CloseHandle(handle);
    return read;
}

// Applies the same type test as ReadFileWithin, so a path which that function takes as Missing is
// not called refused here, and nothing else is opened.
bool RefusesReading(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return false;
    std::ifstream in(file, std::ios::binary);
    return !in;
}

// A device or a pipe opens as a file of another type and is refused before any read.
std::FILE* OpenRegularFileStream(const std::string& path) {
    const std::wstring widePath = WideFromUtf8(path);
    const HANDLE handle = CreateFileW(widePath.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return nullptr;
    }
    // On success the descriptor owns the handle, so from here on closing goes through the
    // descriptor and CloseHandle must not be called as well.
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    // On success the stream owns the descriptor in turn, and the caller's fclose releases all
    // three.
    std::FILE* file = _fdopen(descriptor, "rb");
    if (file == nullptr) {
        _close(descriptor);
    }
    return file;
}

} // namespace corvatine::platform

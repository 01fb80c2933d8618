#include "output/FrameFiles.h"

#include <windows.h>

#include <system_error>

namespace corvatine {

namespace {

[[noreturn]] void ThrowLastError() {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category());
}

HANDLE HandleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

} // namespace

std::optional<FileFacts> FactsOf(const std::filesystem::path& path) {
    std::error_code failed;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, failed);
    if (status.type() == std::filesystem::file_type::not_found) {
        return std::nullopt;
    }
    if (failed) {
        throw std::system_error(failed);
    }
    FileFacts facts{status.type(), 0, 1, true};
    if (status.type() == std::filesystem::file_type::regular) {
        facts.size = std::filesystem::file_size(path);
        facts.links = std::filesystem::hard_link_count(path);
    }
    return facts;
}

SpareFile::SpareFile(const std::filesystem::path& path, bool make) {
    // A reparse point (a link) is opened itself, not followed.
    const HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                      make ? CREATE_NEW : OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        ThrowLastError();
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
}

SpareFile::~SpareFile() {
    if (HandleOf(handle_) != INVALID_HANDLE_VALUE) {
        ::CloseHandle(HandleOf(handle_));
    }
}

FileFacts SpareFile::Facts() const {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(HandleOf(handle_), &information)) {
        ThrowLastError();
    }
    using std::filesystem::file_type;
    const DWORD attributes = information.dwFileAttributes;
    const file_type type = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? file_type::symlink
                           : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? file_type::directory
                                                                            : file_type::regular;
    return {type,
            (static_cast<std::uintmax_t>(information.nFileSizeHigh) << 32) |
                information.nFileSizeLow,
            information.nNumberOfLinks, true};
}

void SpareFile::Write(const ScreenFrame& frame) {
    OVERLAPPED start{};
    DWORD written = 0;
    if (!::WriteFile(HandleOf(handle_), frame.data(), static_cast<DWORD>(frame.size()), &written,
                     &start)) {
        ThrowLastError();
    }
    if (written != frame.size()) {
        throw std::system_error(ERROR_DISK_FULL, std::system_category());
    }
}

void SpareFile::Close() {
    const HANDLE handle = HandleOf(handle_);
    handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    if (!::CloseHandle(handle)) {
        ThrowLastError();
    }
}

} // namespace corvatine

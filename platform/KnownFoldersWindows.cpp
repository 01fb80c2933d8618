/*
 * Asks Windows for the executable's path and for known folders. The folder functions share one
 * helper that turns a failed lookup into an empty path, which the Program Files list skips and the
 * roaming folder passes on to its caller. Only the executable's path reports a failure by
 * throwing.
 */
#include "platform/KnownFolders.h"

#include <string>
#include <system_error>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace corvatine::platform {

std::filesystem::path ExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        // For a path that is cut the call returns the buffer's full size, so 260 for a buffer of
        // 260 leads to another try with 520.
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
    // Freed after a failed lookup too; a null pointer is accepted.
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

} // namespace corvatine::platform

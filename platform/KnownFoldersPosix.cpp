/*
 * Asks the proc filesystem for the running executable and the password database for the current
 * user's home.
 */
#include "platform/KnownFolders.h"

#include <cerrno>

#include <pwd.h>
#include <unistd.h>

namespace corvatine::platform {

std::filesystem::path ExecutablePath() { return std::filesystem::read_symlink("/proc/self/exe"); }

std::filesystem::path PasswordDatabaseHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // ERANGE means the entry's strings did not fit, so the buffer doubles, for example from 16384
    // to 32768 bytes, and the lookup repeats.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return {};
    // The path copies the text, as pw_dir points into the local buffer.
    return found->pw_dir;
}

} // namespace corvatine::platform

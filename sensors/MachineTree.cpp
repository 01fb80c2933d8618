#include "sensors/MachineTree.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace corvatine {

namespace fs = std::filesystem;

namespace {

void WriteFile(const char* file, const std::string& text) { std::ofstream(file) << text; }

std::string Failed(const std::string& what) { return what + ": " + std::strerror(errno); }

} // namespace

bool ShowMachineTree(const fs::path& root, std::string& error) {
    std::error_code missing;
    if (!fs::is_directory(root, missing)) {
        error = "no such directory";
        return false;
    }
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWNS) != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            error = Failed("cannot make a private mount namespace");
            return false;
        }
        WriteFile("/proc/self/setgroups", "deny");
        WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        error = Failed("cannot make the mounts private");
        return false;
    }
    for (const char* part : {"class", "devices"}) {
        fs::path from = root / "sys" / part;
        if (!fs::is_directory(from, missing)) {
            from = root; // hides this machine's own, and holds no chips
        }
        const fs::path to = fs::path("/sys") / part;
        // A tree shown before goes first: it may have been removed since.
        while (umount2(to.c_str(), MNT_DETACH) == 0) {
        }
        if (mount(from.c_str(), to.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
            error = Failed("cannot show " + from.string() + " at " + to.string());
            return false;
        }
    }
    return true;
}

} // namespace corvatine

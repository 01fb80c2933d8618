#pragma once

// A file whose reads hang until let go: a FUSE file system (tests/sensors/BlockingFile.cpp)
// mounted over it by a helper process. Let go and taken away at the end, in this process's
// mount namespace too (which may have been made private since), so that its folder can be
// removed.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvatine::testing {

class HangingFile {
public:
    /// Whether a read taken gives up when its reader is signalled or killed (a file system
    /// that honours interrupts), or waits on, unkillable (a driver stuck in the hardware).
    enum class Interrupts { Ignored, Honoured };

    /// `helper` is the blocking-file program; reads of `file` hang until `gate` exists.
    HangingFile(const std::filesystem::path& helper, std::filesystem::path file,
                std::filesystem::path gate, Interrupts interrupts = Interrupts::Ignored)
        : file_(std::move(file)), gate_(std::move(gate)) {
        helper_ = fork();
        if (helper_ == 0) {
            if (interrupts == Interrupts::Honoured) {
                execl(helper.c_str(), helper.c_str(), "--interruptible", gate_.c_str(),
                      file_.c_str(), nullptr);
            } else {
                execl(helper.c_str(), helper.c_str(), gate_.c_str(), file_.c_str(), nullptr);
            }
            _exit(127);
        }
        int status = 0;
        for (int i = 0;
             i < 500 && helper_ > 0 && !Mounted() && waitpid(helper_, &status, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~HangingFile() {
        LetGo();
        if (helper_ > 0) {
            kill(helper_, SIGTERM);
            int status = 0;
            waitpid(helper_, &status, 0);
        }
        std::ifstream mounts("/proc/self/mountinfo");
        std::vector<std::string> points;
        for (std::string line; std::getline(mounts, line);) {
            std::istringstream fields(line);
            std::string skipped, point;
            fields >> skipped >> skipped >> skipped >> skipped >> point;
            if (line.find(" - fuse.blocking-file ") != std::string::npos) {
                points.push_back(point);
            }
        }
        for (const std::string& point : points) {
            umount2(point.c_str(), MNT_DETACH);
        }
    }
    HangingFile(const HangingFile&) = delete;
    HangingFile& operator=(const HangingFile&) = delete;

    /// Whether the file system is over the file: false where FUSE is not at hand.
    bool Mounted() const {
        struct stat over {};
        struct stat parent {};
        return ::stat(file_.c_str(), &over) == 0 &&
               ::stat(file_.parent_path().c_str(), &parent) == 0 && over.st_dev != parent.st_dev;
    }
    /// Lets every read, waiting or to come, through.
    void LetGo() { std::ofstream(gate_, std::ios::binary | std::ios::app).flush(); }

private:
    std::filesystem::path file_;
    std::filesystem::path gate_;
    pid_t helper_ = -1;
};

} // namespace corvatine::testing

// A file system of one regular file whose reads do not come back until a gate file exists:
// a sensor attribute behind a bus that hangs. Mounted over a file of a fixture tree.
// Usage: blocking-file [--interruptible] GATE FILE
// A read it has taken ignores the kernel's interrupt, and so does the close after: its reader
// stays, unkillable, until the answer, as on a driver stuck in the hardware. With
// --interruptible it honours the interrupt: the read ends with EINTR when its reader is
// signalled or killed, and the close does not wait.

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string_view>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* gGate = nullptr;
constexpr std::string_view kReading = "40000\n";

int GetAttributes(const char* path, struct stat* info, fuse_file_info*) {
    if (std::strcmp(path, "/") != 0) {
        return -ENOENT;
    }
    *info = {};
    info->st_mode = S_IFREG | 0444;
    info->st_nlink = 1;
    info->st_size = static_cast<off_t>(kReading.size());
    return 0;
}

int Open(const char*, fuse_file_info* file) {
    file->direct_io = 1;
    return 0;
}

void* InterruptibleStart(fuse_conn_info*, fuse_config* config) {
    // The library passes the kernel's interrupts on to the read that was taken, by a signal.
    config->intr = 1;
    config->intr_signal = SIGUSR1;
    return nullptr;
}

/// Waits for the gate: false when the request was interrupted first.
bool WaitForGate() {
    while (::access(gGate, F_OK) != 0) {
        if (fuse_interrupted() != 0) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info*) {
    if (!WaitForGate()) {
        return -EINTR;
    }
    if (offset >= static_cast<off_t>(kReading.size())) {
        return 0;
    }
    const size_t count = std::min(size, kReading.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, kReading.data() + offset, count);
    return static_cast<int>(count);
}

} // namespace

// The close waits too, unless interrupts are honoured: the kernel lets the closer go before
// the answer whatever signal it gets. A process that ends closes its files, so one killed in
// a read stays, unkillable, until the gate opens.
bool gInterruptible = false;
int Flush(const char*, fuse_file_info*) {
    if (!gInterruptible) {
        WaitForGate();
    }
    return 0;
}

int main(int argc, char** argv) {
    const bool interruptible = argc == 4 && std::string_view(argv[1]) == "--interruptible";
    if (argc != (interruptible ? 4 : 3)) {
        return 2;
    }
    gGate = argv[argc - 2];
    gInterruptible = interruptible;
    fuse_operations operations{};
    operations.getattr = GetAttributes;
    operations.open = Open;
    operations.read = Read;
    operations.flush = Flush;
    if (interruptible) {
        operations.init = InterruptibleStart;
        // The signal only wakes the read's thread, which then sees the interrupt.
        struct sigaction wake {};
        wake.sa_handler = [](int) {};
        sigemptyset(&wake.sa_mask);
        sigaction(SIGUSR1, &wake, nullptr);
    }
    char* arguments[] = {argv[0], const_cast<char*>("-f"), argv[argc - 1]};
    return fuse_main(3, arguments, &operations, nullptr);
}

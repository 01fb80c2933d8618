// A file system of one regular file whose reads do not come back until a gate file exists:
// a sensor attribute behind a bus that hangs. Mounted over a file of a fixture tree.
// Usage: blocking-file GATE FILE

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <cerrno>
#include <chrono>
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

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info*) {
    while (::access(gGate, F_OK) != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (offset >= static_cast<off_t>(kReading.size())) {
        return 0;
    }
    const size_t count = std::min(size, kReading.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, kReading.data() + offset, count);
    return static_cast<int>(count);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    gGate = argv[1];
    fuse_operations operations{};
    operations.getattr = GetAttributes;
    operations.open = Open;
    operations.read = Read;
    char* arguments[] = {argv[0], const_cast<char*>("-f"), argv[2]};
    return fuse_main(3, arguments, &operations, nullptr);
}

#include "shared/PictureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvatine {

// fopen of a FIFO without a writer waits for one forever, and a directory or a device only
// fails later with a misleading decoder error; O_NONBLOCK makes the open itself return at
// once and changes nothing for the reads of a regular file.
std::FILE* OpenRegularFile(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return nullptr;
    }
    struct stat status {};
    std::FILE* file = nullptr;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        file = fdopen(descriptor, "rb");
    }
    if (file == nullptr) {
        close(descriptor);
    }
    return file;
}

} // namespace corvatine

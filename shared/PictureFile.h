#pragma once

#include <cstdio>
#include <string>

namespace corvatine {

/// The file at `path` opened for reading in binary, or null when it cannot be opened or is
/// anything but a regular file (a FIFO, a device, a directory). On Windows `path` is UTF-8.
std::FILE* OpenRegularFile(const std::string& path);

} // namespace corvatine

#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace corvatine {

/// Reads at most `limit` bytes from the start of a kernel file (procfs). Opened without
/// blocking and refused unless it is a regular file, so a stray FIFO or device in the tree
/// cannot stall the caller. Nothing when the file is missing, cannot be read or is not a
/// regular file.
std::optional<std::string> ReadKernelFile(const std::filesystem::path& file, std::size_t limit);

} // namespace corvatine

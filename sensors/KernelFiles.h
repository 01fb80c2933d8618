#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvatine {

/// Reads at most `limit` bytes from the start of a kernel attribute file (sysfs, procfs).
/// Opened without blocking and refused unless it is a regular file, so a stray FIFO or
/// device in the tree cannot stall the caller. Nothing when the file is missing, cannot be
/// read (EIO, ENODATA from a driver) or is not a regular file.
std::optional<std::string> ReadKernelFile(const std::filesystem::path& file, std::size_t limit);

/// The one decimal integer a sysfs attribute holds: an optional minus sign, digits, then
/// nothing but white space. Nothing for anything else, or a number too large to hold.
std::optional<std::int64_t> ParseKernelInteger(std::string_view text);

/// Printable ASCII only, runs of blanks folded to one, trimmed, cut to `limit` characters:
/// a name or label from a driver made safe to show.
std::string PrintableText(std::string_view text, std::size_t limit);

} // namespace corvatine

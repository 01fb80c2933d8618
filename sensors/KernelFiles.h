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

/// One attribute file read again and again, as a hardware monitor's reading is: the file
/// stays open from its first read on, and each read asks the kernel for a fresh value from
/// its start, which costs a fraction of opening it anew. A file that was removed, or that
/// fails to read (a device gone, a driver's EIO), is opened again by its path once; a file
/// that cannot be opened, or is no regular file, reads as nothing.
class KernelAttribute {
public:
    explicit KernelAttribute(std::filesystem::path file);
    ~KernelAttribute();
    KernelAttribute(KernelAttribute&& other) noexcept;
    KernelAttribute& operator=(KernelAttribute&& other) noexcept;
    KernelAttribute(const KernelAttribute&) = delete;
    KernelAttribute& operator=(const KernelAttribute&) = delete;

    /// At most `limit` bytes from the file's start.
    std::optional<std::string> Read(std::size_t limit);

private:
    bool Open();
    void Close();
    std::optional<std::string> ReadOpen(std::size_t limit) const;

    std::filesystem::path file_;
    int fd_ = -1;
};

/// The one decimal integer a sysfs attribute holds: an optional minus sign, digits, then
/// nothing but white space. Nothing for anything else, or a number too large to hold.
std::optional<std::int64_t> ParseKernelInteger(std::string_view text);

/// Printable ASCII only, runs of blanks folded to one, trimmed, cut to `limit` characters:
/// a name or label from a driver made safe to show.
std::string PrintableText(std::string_view text, std::size_t limit);

} // namespace corvatine

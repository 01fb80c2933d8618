#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The system's own figures, CPU use and memory use: from /proc on Linux, from the system's
// counters on Windows.
namespace corvatine {

/// The CPU time counters of all CPUs together, in clock ticks.
struct CpuTimes {
    std::uint64_t busy = 0;
    std::uint64_t total = 0;
    bool operator==(const CpuTimes&) const = default;
};

/// The first line of /proc/stat ("cpu  user nice system idle iowait irq softirq steal ...").
/// Idle and iowait count as idle; guest time is already part of user time and is not
/// counted twice. Nothing when the line is missing, has fewer than four counters, or its
/// counters add up to more than 64 bits hold.
std::optional<CpuTimes> ParseCpuTimes(std::string_view procStat);

/// The share of busy time between two samples, in whole percent; nothing when no clock
/// tick passed between them or the counters went back (CPUs taken offline).
std::optional<int> CpuUsePercent(const CpuTimes& earlier, const CpuTimes& later);

/// The share of memory in use from /proc/meminfo: all but what MemAvailable says can be
/// had, or, on kernels without it, all but free memory, buffers and page cache. Whole
/// percent; nothing when MemTotal is missing or zero.
std::optional<int> MemoryUsePercent(std::string_view procMeminfo);

/// Windows' GetSystemTimes counters, whose kernel time includes the idle time.
CpuTimes CpuTimesOfSystem(std::uint64_t idle, std::uint64_t kernel, std::uint64_t user);

/// Memory in use, all but what is available, in whole percent; nothing for a zero total.
std::optional<int> MemoryUsePercent(std::uint64_t total, std::uint64_t available);

} // namespace corvatine

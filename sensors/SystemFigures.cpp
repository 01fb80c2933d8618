#include "sensors/SystemFigures.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace corvatine {

namespace {

std::string_view FirstLine(std::string_view text) { return text.substr(0, text.find('\n')); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

/// The next blank-separated unsigned number of `line` from `pos` on.
std::optional<std::uint64_t> NextCounter(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && IsBlank(line[pos])) {
        ++pos;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(line.data() + pos, line.data() + line.size(), value);
    if (error != std::errc{} || (end != line.data() + line.size() && !IsBlank(*end))) {
        return std::nullopt;
    }
    pos = static_cast<std::size_t>(end - line.data());
    return value;
}

/// The kB figure of one "Name:   123 kB" line of /proc/meminfo.
std::optional<std::uint64_t> MeminfoField(std::string_view meminfo, std::string_view name) {
    while (!meminfo.empty()) {
        const std::string_view line = FirstLine(meminfo);
        if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == ':') {
            std::size_t pos = name.size() + 1;
            return NextCounter(line.substr(0, line.find(" kB")), pos);
        }
        if (line.size() == meminfo.size()) {
            break;
        }
        meminfo.remove_prefix(line.size() + 1);
    }
    return std::nullopt;
}

/// Whole percent, halves rounded up; in 128 bits, so that no counter can overflow it.
int Percent(std::uint64_t part, std::uint64_t whole) {
    if (part >= whole) {
        return 100;
    }
    __extension__ using Wide = unsigned __int128;
    return static_cast<int>((Wide{part} * 200 + whole) / (Wide{whole} * 2));
}

/// a + b, or nothing when the sum does not fit.
std::optional<std::uint64_t> Sum(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return std::nullopt;
    }
    return sum;
}

} // namespace

std::optional<CpuTimes> ParseCpuTimes(std::string_view procStat) {
    const std::string_view line = FirstLine(procStat);
    constexpr std::string_view kPrefix = "cpu ";
    if (!line.starts_with(kPrefix)) {
        return std::nullopt;
    }
    // user nice system idle iowait irq softirq steal; guest and guest_nice follow.
    constexpr std::size_t kCountedFields = 8;
    constexpr std::size_t kIdle = 3;
    constexpr std::size_t kIowait = 4;
    std::array<std::uint64_t, kCountedFields> fields{};
    std::size_t found = 0;
    std::size_t pos = kPrefix.size();
    for (; found < kCountedFields; ++found) {
        const auto value = NextCounter(line, pos);
        if (!value) {
            break;
        }
        fields[found] = *value;
    }
    if (found < 4) {
        return std::nullopt;
    }
    CpuTimes times;
    for (std::size_t i = 0; i < found; ++i) {
        const auto total = Sum(times.total, fields[i]);
        if (!total) {
            return std::nullopt; // counters no kernel gives
        }
        times.total = *total;
    }
    const std::uint64_t idle = fields[kIdle] + fields[kIowait]; // both within the total
    times.busy = times.total - idle;
    return times;
}

std::optional<int> CpuUsePercent(const CpuTimes& earlier, const CpuTimes& later) {
    if (later.total <= earlier.total || later.busy < earlier.busy) {
        return std::nullopt;
    }
    return Percent(later.busy - earlier.busy, later.total - earlier.total);
}

std::optional<int> MemoryUsePercent(std::string_view procMeminfo) {
    const auto total = MeminfoField(procMeminfo, "MemTotal");
    if (!total || *total == 0) {
        return std::nullopt;
    }
    std::uint64_t available = 0;
    if (const auto memAvailable = MeminfoField(procMeminfo, "MemAvailable")) {
        available = *memAvailable;
    } else {
        for (const std::string_view field : {"MemFree", "Buffers", "Cached"}) {
            // More than the total is as good as all of it.
            available =
                Sum(available, MeminfoField(procMeminfo, field).value_or(0)).value_or(*total);
        }
    }
    return Percent(available >= *total ? 0 : *total - available, *total);
}

CpuTimes CpuTimesOfSystem(std::uint64_t idle, std::uint64_t kernel, std::uint64_t user) {
    const std::uint64_t total = kernel + user;
    return {total - std::min(idle, total), total};
}

std::optional<int> MemoryUsePercent(std::uint64_t total, std::uint64_t available) {
    if (total == 0) {
        return std::nullopt;
    }
    return Percent(available >= total ? 0 : total - available, total);
}

} // namespace corvatine

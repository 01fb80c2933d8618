/*
 * Names the temporary files written beside a target, removes stale ones and follows symbolic links
 * to the file behind them. TemporaryNameFor and IsTemporaryNameFor must keep to one pattern, or
 * leftovers stay for good or other files are deleted. The file system queries report through error
 * codes, so a failure skips an entry or ends the search.
 */
#include "platform/FileReplacement.h"

#include <atomic>
#include <string_view>
#include <system_error>

#include "platform/TemporaryNames.h"

namespace corvatine::platform {

namespace detail {

std::filesystem::path DirectoryOf(const std::filesystem::path& file) {
    // A bare name has an empty parent path, which could not be listed.
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

std::filesystem::path TemporaryNameFor(const std::filesystem::path& file, unsigned long processId) {
    // Shared by all threads, so no two calls in a process get the same number: `conf/a.ini` in
    // process 812 first gives `conf/.a.ini.812-0.tmp`.
    static std::atomic<unsigned long> counter{0};
    std::filesystem::path name = ".";
    name += file.filename();
    name += "." + std::to_string(processId) + "-" + std::to_string(counter++) + ".tmp";
    return DirectoryOf(file) / name;
}

bool IsTemporaryNameFor(const std::string& name, const std::filesystem::path& file) {
    const std::string prefix = "." + file.filename().string() + ".";
    constexpr std::string_view kSuffix = ".tmp";
    if (!name.starts_with(prefix) || !name.ends_with(kSuffix))
        return false;
    // For the file `a`, `.a.tmp` passes both tests with one shared dot; the length wraps round,
    // substr yields `tmp`, and the missing dash refuses it.
    const std::string_view numbers =
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
    const auto dash = numbers.find('-');
    const auto allDigits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return dash != std::string_view::npos && allDigits(numbers.substr(0, dash)) &&
           allDigits(numbers.substr(dash + 1));
}

} // namespace detail

void RemoveStaleTemporaries(const std::filesystem::path& file,
                            std::filesystem::file_time_type startedAt) {
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return;
    for (std::filesystem::directory_iterator it(detail::DirectoryOf(file), error), end;
         !error && it != end; it.increment(error)) {
        const std::filesystem::path& candidate = it->path();
        // Kept apart from `error`, so that one unreadable entry does not end the loop.
        std::error_code entryError;
        // is_regular_file follows links, hence the separate is_symlink test.
        if (!detail::IsTemporaryNameFor(candidate.filename().string(), file) ||
            !it->is_regular_file(entryError) || it->is_symlink(entryError) ||
            !detail::OwnedByThisUser(candidate))
            continue;
        const auto written = std::filesystem::last_write_time(candidate, entryError);
        if (!entryError && written < startedAt)
            std::filesystem::remove(candidate, entryError);
    }
}

std::optional<std::filesystem::path> FileBehindLinks(const std::filesystem::path& file) {
    // As many links as Linux follows in one path before it gives up with ELOOP.
    constexpr int kMaxLinks = 40;
    std::filesystem::path current = file;
    // Forty links still resolve, as the last round looks at what the fortieth led to; a further
    // link gives nullopt.
    for (int followed = 0; followed <= kMaxLinks; ++followed) {
        std::error_code error;
        const auto status = std::filesystem::symlink_status(current, error);
        if (!std::filesystem::is_symlink(status))
            return current;
        const std::filesystem::path target = std::filesystem::read_symlink(current, error);
        if (error)
            return std::nullopt;
        // A relative target counts from the link's own directory: `a/b` pointing to `c` means
        // `a/c`.
        current = target.is_absolute() ? target : detail::DirectoryOf(current) / target;
    }
    return std::nullopt;
}

} // namespace corvatine::platform

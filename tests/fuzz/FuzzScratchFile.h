#pragma once

// One scratch file per fuzzing process, rewritten with every input: the code under test
// reads and writes files by path.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace corvatine::fuzzing {

inline std::filesystem::path ScratchFile(const std::string& name) {
    static const std::filesystem::path directory = [] {
        const auto path = std::filesystem::temp_directory_path() /
                          ("corvatine-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::atexit([] { std::filesystem::remove_all(directory); });
        return path;
    }();
    return directory / name;
}

inline void WriteScratchFile(const std::filesystem::path& file, const std::uint8_t* data,
                             std::size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace corvatine::fuzzing

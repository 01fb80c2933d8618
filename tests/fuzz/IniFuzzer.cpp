// Writes one key into a fuzzed INI file and checks what a write promises: the key reads
// back as written, every other key reads as before, and the same write again changes no
// byte. The input is the section, key and value (each ended by a backslash and one more
// character, as FuzzedDataProvider's strings are), then the file.

#include "FuzzScratchFile.h"
#include "settings/ProfileFile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using corvatine::ReadProfileString;
using corvatine::StoreProfileString;

constexpr std::string_view kBlanks = " \t\v\f\r";
constexpr char kAbsent[] = "\x01"
                           "absent"
                           "\x01";

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    a = Trim(a);
    b = Trim(b);
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

/// Every (section, key) the file might hold, found loosely: a wrong guess is harmless, as
/// it must read the same before and after the write as well.
std::vector<std::pair<std::string, std::string>> NamesIn(std::string_view file) {
    std::vector<std::pair<std::string, std::string>> names;
    std::string section;
    while (!file.empty()) {
        const std::size_t end = file.find('\n');
        const std::string_view line = Trim(file.substr(0, end));
        file.remove_prefix(end == std::string_view::npos ? file.size() : end + 1);
        if (line.starts_with('[') && line.find(']') != std::string_view::npos) {
            section = std::string(Trim(line.substr(1, line.find(']') - 1)));
        } else if (const std::size_t equals = line.find('='); equals != std::string_view::npos) {
            names.emplace_back(section, std::string(Trim(line.substr(0, equals))));
        }
    }
    return names;
}

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A value that reads back exactly as written: no blanks at its ends, no enclosing quotes,
/// not cut by the read limit.
bool ReadsBackExactly(std::string_view value) {
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
    return Trim(value) == value && !quoted && value.size() <= corvatine::kMaxProfileValueLength;
}

bool IsAscii(std::string_view text) {
    return std::ranges::none_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool IsPrintable(char c) { return c >= 0x20 && c <= 0x7E; }

/// A file the engine reads as UTF-16: with either byte-order mark, or without one when its
/// first character is ASCII beside a zero byte.
bool IsUtf16(std::string_view file) {
    if (file.starts_with("\xFF\xFE") || file.starts_with("\xFE\xFF")) {
        return true;
    }
    if (file.starts_with("\xEF\xBB\xBF") || file.size() < 2) {
        return false;
    }
    const bool lineCharacter =
        IsPrintable(file[0]) || file[0] == '\t' || file[0] == '\r' || file[0] == '\n';
    return (lineCharacter && file[1] == '\0') || (file[0] == '\0' && IsPrintable(file[1]));
}

void Fail(const char* what) {
    std::fprintf(stderr, "INI write broke its promise: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(64);
    const std::string key = input.ConsumeRandomLengthString(64);
    const std::string value = input.ConsumeRandomLengthString(256);
    const std::string original = input.ConsumeRemainingBytesAsString();

    const auto file = corvatine::fuzzing::ScratchFile("settings.ini");
    corvatine::fuzzing::WriteScratchFile(
        file, reinterpret_cast<const std::uint8_t*>(original.data()), original.size());

    const auto others = NamesIn(original);
    std::vector<std::string> before;
    for (const auto& [otherSection, otherKey] : others) {
        before.push_back(ReadProfileString(file, otherSection, otherKey, kAbsent));
    }

    try {
        StoreProfileString(file, section, key, value);
    } catch (const std::invalid_argument&) {
        // A name or value that cannot be one INI line is refused before the file is touched.
        if (ReadAll(file) != original) {
            Fail("a refused write changed the file");
        }
        return 0;
    }
    const std::string written = ReadAll(file);
    // A UTF-16 file holds text, not bytes: what is no UTF-8 cannot come back from it.
    if (IsUtf16(original) && !(IsAscii(section) && IsAscii(key) && IsAscii(value))) {
        return 0;
    }

    if (ReadsBackExactly(value) && ReadProfileString(file, section, key, kAbsent) != value) {
        Fail("the key does not read back as written");
    }
    for (std::size_t i = 0; i < others.size(); ++i) {
        const auto& [otherSection, otherKey] = others[i];
        if (SameName(otherSection, section) && SameName(otherKey, key)) {
            continue;
        }
        if (ReadProfileString(file, otherSection, otherKey, kAbsent) != before[i]) {
            Fail("another key changed");
        }
    }

    StoreProfileString(file, section, key, value);
    if (ReadAll(file) != written) {
        Fail("the same write twice changed the file again");
    }
    return 0;
}

#include "settings/ProfileFile.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "settings/PlatformFiles.h"
#include "unicode/Utf8.h"

namespace corvatine {
namespace {

constexpr std::string_view kBlanks = " \t\v\f\r";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLf = "\n";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// Notepad and the Windows profile functions write Unicode INI files as UTF-16LE with this mark.
constexpr std::string_view kUtf16LeByteOrderMark = "\xFF\xFE";
#ifdef _WIN32
constexpr std::string_view kNewFileLineEnding = kCrLf;
#else
constexpr std::string_view kNewFileLineEnding = kLf;
#endif

struct Line {
    std::string text;
    std::string_view ending; ///< kCrLf, kLf, or empty for a last line without one
};

struct ProfileText {
    // Kept apart so that it neither hides the first section header nor gets lost; a
    // UTF-16LE mark also means the lines are written back in UTF-16LE.
    std::string_view byteOrderMark;
    std::vector<Line> lines;
    /// A UTF-16LE file's last byte when it completes no unit, kept for the write.
    std::string strayByte;
};

/// Lines [header + 1, end) belong to the section whose header is lines[header].
struct SectionRange {
    std::size_t header;
    std::size_t end;
};

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool IsBlank(std::string_view text) { return Trim(text).empty(); }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

std::vector<Line> SplitLines(std::string_view bytes) {
    std::vector<Line> lines;
    while (!bytes.empty()) {
        const auto newline = bytes.find('\n');
        if (newline == std::string_view::npos) {
            lines.push_back({std::string(bytes), {}});
            break;
        }
        const bool crlf = newline > 0 && bytes[newline - 1] == '\r';
        lines.push_back(
            {std::string(bytes.substr(0, crlf ? newline - 1 : newline)), crlf ? kCrLf : kLf});
        bytes.remove_prefix(newline + 1);
    }
    return lines;
}

ProfileText Parse(std::string_view bytes) {
    ProfileText text;
    if (bytes.starts_with(kUtf16LeByteOrderMark)) {
        text.byteOrderMark = kUtf16LeByteOrderMark;
        bytes.remove_prefix(kUtf16LeByteOrderMark.size());
        if (bytes.size() % 2 != 0)
            text.strayByte = bytes.substr(bytes.size() - 1);
        text.lines = SplitLines(Utf16LeToUtf8(bytes, Surrogates::Kept));
        return text;
    }
    if (bytes.starts_with(kUtf8ByteOrderMark)) {
        text.byteOrderMark = kUtf8ByteOrderMark;
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
    }
    text.lines = SplitLines(bytes);
    return text;
}

std::string Join(const ProfileText& text) {
    std::string lines;
    for (const Line& line : text.lines) {
        lines += line.text;
        lines += line.ending;
    }
    if (text.byteOrderMark == kUtf16LeByteOrderMark)
        return std::string(kUtf16LeByteOrderMark) + Utf8ToUtf16Le(lines) + text.strayByte;
    return std::string(text.byteOrderMark) + lines;
}

std::optional<std::string_view> SectionNameOf(std::string_view line) {
    const auto trimmed = Trim(line);
    if (!trimmed.starts_with('['))
        return std::nullopt;
    const auto close = trimmed.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return Trim(trimmed.substr(1, close - 1));
}

/// Only for lines that are no section header.
std::optional<std::string_view> KeyNameOf(std::string_view line) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return Trim(line.substr(0, equals));
}

std::optional<SectionRange> FindSection(const std::vector<Line>& lines, std::string_view name) {
    name = Trim(name);
    for (std::size_t header = 0; header < lines.size(); ++header) {
        const auto found = SectionNameOf(lines[header].text);
        if (!found || !EqualsIgnoringAsciiCase(*found, name))
            continue;
        std::size_t end = header + 1;
        while (end < lines.size() && !SectionNameOf(lines[end].text))
            ++end;
        return SectionRange{header, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<Line>& lines, SectionRange section,
                                   std::string_view key) {
    key = Trim(key);
    for (std::size_t index = section.header + 1; index < section.end; ++index) {
        const auto found = KeyNameOf(lines[index].text);
        if (found && EqualsIgnoringAsciiCase(*found, key))
            return index;
    }
    return std::nullopt;
}

std::string_view CutToCharacters(std::string_view text, std::size_t maxCharacters) {
    std::size_t end = 0;
    for (std::size_t characters = 0; end < text.size() && characters < maxCharacters; ++characters)
        end += std::max<std::size_t>(DecodeUtf8(text, end, Surrogates::Kept).length, 1);
    return text.substr(0, end);
}

std::string_view ValueOf(std::string_view keyLine) {
    auto value = Trim(keyLine.substr(keyLine.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return CutToCharacters(value, kMaxProfileValueLength);
}

std::string_view DominantLineEnding(const std::vector<Line>& lines) {
    std::size_t crlf = 0;
    std::size_t lf = 0;
    for (const Line& line : lines) {
        crlf += line.ending == kCrLf;
        lf += line.ending == kLf;
    }
    if (crlf != lf)
        return crlf > lf ? kCrLf : kLf;
    return kNewFileLineEnding;
}

std::string KeyLine(std::string_view key, std::string_view value) {
    std::string line(key);
    line += '=';
    line += value;
    return line;
}

void Terminate(Line& line, std::string_view ending) {
    if (line.ending.empty())
        line.ending = ending;
}

void SetKey(std::vector<Line>& lines, std::string_view section, std::string_view key,
            std::string_view value) {
    const auto ending = DominantLineEnding(lines);
    const auto range = FindSection(lines, section);
    if (!range) {
        if (!lines.empty()) {
            Terminate(lines.back(), ending);
            if (!IsBlank(lines.back().text))
                lines.push_back({{}, ending});
        }
        lines.push_back({"[" + std::string(section) + "]", ending});
        lines.push_back({KeyLine(Trim(key), value), ending});
        return;
    }
    if (const auto index = FindKey(lines, *range, key)) {
        // The key keeps the spelling the file gave it. A new key is written without the
        // blanks a lookup ignores, as this rewrite would drop them anyway.
        lines[*index].text = KeyLine(*KeyNameOf(lines[*index].text), value);
        return;
    }
    std::size_t last = range->header;
    for (std::size_t index = range->header + 1; index < range->end; ++index) {
        if (!IsBlank(lines[index].text))
            last = index;
    }
    Terminate(lines[last], ending);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last) + 1,
                 Line{KeyLine(Trim(key), value), ending});
}

void RequireSingleLineEntry(std::string_view section, std::string_view key,
                            std::string_view value) {
    if (section.find_first_of("]\r\n") != std::string_view::npos)
        throw std::invalid_argument("Section name \"" + std::string(section) +
                                    "\" cannot be written to a profile file");
    const auto trimmedKey = Trim(key);
    if (trimmedKey.empty() || trimmedKey.front() == '[' ||
        key.find_first_of("=\r\n") != std::string_view::npos)
        throw std::invalid_argument("Key name \"" + std::string(key) +
                                    "\" cannot be written to a profile file");
    if (value.find_first_of("\r\n") != std::string_view::npos)
        throw std::invalid_argument("The value of key \"" + std::string(key) +
                                    "\" holds a line break");
}

std::string PathText(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

std::string ReadProfileString(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view defaultValue) {
    const auto bytes = detail::ReadFileBytes(file);
    if (!bytes)
        return std::string(defaultValue);
    const ProfileText text = Parse(*bytes);
    const auto range = FindSection(text.lines, section);
    if (!range)
        return std::string(defaultValue);
    const auto index = FindKey(text.lines, *range, key);
    if (!index)
        return std::string(defaultValue);
    return std::string(ValueOf(text.lines[*index].text));
}

void StoreProfileString(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, std::string_view value) {
    RequireSingleLineEntry(section, key, value);
    const SettingsError refused("Unable to write to " + PathText(file));

    const auto target = detail::FileBehindLinks(file);
    if (!target)
        throw refused;
    std::string bytes;
    switch (detail::ProbeWriteAccess(*target)) {
    case detail::WriteAccess::Missing:
        break;
    case detail::WriteAccess::Refused:
        throw refused;
    case detail::WriteAccess::Writable: {
        auto current = detail::ReadFileBytes(*target);
        if (!current)
            throw refused;
        bytes = std::move(*current);
        break;
    }
    }

    ProfileText text = Parse(bytes);
    SetKey(text.lines, section, key, value);
    if (!detail::ReplaceFileAtomically(*target, Join(text)))
        throw refused;
}

} // namespace corvatine

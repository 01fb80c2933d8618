#include "settings/ProfileFile.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/AnsiText.h"
#include "platform/FileReplacement.h"
#include "platform/RegularFile.h"
#include "unicode/AsciiCase.h"
#include "unicode/Utf8.h"

namespace corvatine {
namespace {

constexpr std::string_view kBlanks = " \t\v\f\r";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLf = "\n";
// Classic Mac OS line ends, which some editors still write.
constexpr std::string_view kCr = "\r";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// Notepad and the Windows profile functions write Unicode INI files as UTF-16LE with this mark.
constexpr std::string_view kUtf16LeByteOrderMark = "\xFF\xFE";
// Notepad's "Unicode big endian".
constexpr std::string_view kUtf16BeByteOrderMark = "\xFE\xFF";
#ifdef _WIN32
constexpr std::string_view kNewFileLineEnding = kCrLf;
#else
constexpr std::string_view kNewFileLineEnding = kLf;
#endif

struct Line {
    std::string text;
    std::string_view ending; ///< kCrLf, kLf, kCr, or empty for a last line without one
};

enum class Encoding { Utf8, Utf16Le, Utf16Be, Ansi };

struct ProfileText {
    /// Kept apart so that it neither hides the first section header nor gets lost.
    std::string_view byteOrderMark;
    /// How the file is written back: the lines are held in UTF-8 whatever the file uses.
    Encoding encoding = Encoding::Utf8;
    std::vector<Line> lines;
    /// A UTF-16 file's last byte when it completes no unit, kept for the write.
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

std::vector<Line> SplitLines(std::string_view bytes) {
    std::vector<Line> lines;
    while (!bytes.empty()) {
        const auto end = bytes.find_first_of(kCrLf);
        if (end == std::string_view::npos) {
            lines.push_back({std::string(bytes), {}});
            break;
        }
        const std::string_view ending = bytes.substr(end).starts_with(kCrLf) ? kCrLf
                                        : bytes[end] == '\n'                 ? kLf
                                                                             : kCr;
        lines.push_back({std::string(bytes.substr(0, end)), ending});
        bytes.remove_prefix(end + ending.size());
    }
    return lines;
}

std::string SwapBytePairs(std::string_view bytes) {
    std::string swapped(bytes);
    for (std::size_t at = 0; at + 1 < swapped.size(); at += 2)
        std::swap(swapped[at], swapped[at + 1]);
    return swapped;
}

bool IsPrintableAscii(char c) { return c >= 0x20 && c <= 0x7E; }

// A UTF-16 file saved without a mark still starts with a plain ASCII character (a section
// header, a comment, a key or a blank line), whose other byte is zero; no UTF-8 text holds
// a zero byte. A write never changes the first line's text, and the bytes it adds after a
// one-byte file are a line end, never a zero, nor a character that would make a big-endian
// first unit of a zero before it: so the guess holds from one write to the next.
Encoding GuessUnmarkedEncoding(std::string_view bytes) {
    if (bytes.size() < 2)
        return Encoding::Utf8;
    if ((IsPrintableAscii(bytes[0]) || bytes[0] == '\t' || bytes[0] == '\r' || bytes[0] == '\n') &&
        bytes[1] == '\0')
        return Encoding::Utf16Le;
    if (bytes[0] == '\0' && IsPrintableAscii(bytes[1]))
        return Encoding::Utf16Be;
    return Encoding::Utf8;
}

bool IsUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = DecodeUtf8(bytes, at).length;
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

ProfileText Parse(std::string_view bytes) {
    ProfileText text;
    for (const auto& [mark, encoding] : {std::pair{kUtf16LeByteOrderMark, Encoding::Utf16Le},
                                         std::pair{kUtf16BeByteOrderMark, Encoding::Utf16Be},
                                         std::pair{kUtf8ByteOrderMark, Encoding::Utf8}}) {
        if (bytes.starts_with(mark)) {
            text.byteOrderMark = mark;
            text.encoding = encoding;
            bytes.remove_prefix(mark.size());
            break;
        }
    }
    if (text.byteOrderMark.empty())
        text.encoding = GuessUnmarkedEncoding(bytes);
    if (text.encoding == Encoding::Utf8) {
        if (text.byteOrderMark.empty() && !IsUtf8(bytes)) {
            if (auto converted = platform::AnsiToUtf8(bytes)) {
                text.encoding = Encoding::Ansi;
                text.lines = SplitLines(*converted);
                return text;
            }
        }
        text.lines = SplitLines(bytes);
        return text;
    }
    if (bytes.size() % 2 != 0) {
        text.strayByte = bytes.substr(bytes.size() - 1);
        bytes.remove_suffix(1);
    }
    const std::string littleEndian =
        text.encoding == Encoding::Utf16Be ? SwapBytePairs(bytes) : std::string(bytes);
    text.lines = SplitLines(Utf16LeToUtf8(littleEndian, Surrogates::Kept));
    return text;
}

std::string Join(const ProfileText& text) {
    std::string lines;
    for (const Line& line : text.lines) {
        lines += line.text;
        lines += line.ending;
    }
    switch (text.encoding) {
    case Encoding::Utf8:
        return std::string(text.byteOrderMark) + lines;
    case Encoding::Ansi:
        // A character the code page lacks (a picture's name picked in the window) would be
        // lost: then the file is written in UTF-8, every line with it.
        return platform::Utf8ToAnsi(lines).value_or(lines);
    case Encoding::Utf16Le:
        return std::string(text.byteOrderMark) + Utf8ToUtf16Le(lines) + text.strayByte;
    case Encoding::Utf16Be:
        return std::string(text.byteOrderMark) + SwapBytePairs(Utf8ToUtf16Le(lines)) +
               text.strayByte;
    }
    return lines;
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
    std::size_t cr = 0;
    for (const Line& line : lines) {
        crlf += line.ending == kCrLf;
        lf += line.ending == kLf;
        cr += line.ending == kCr;
    }
    const std::size_t most = std::max({crlf, lf, cr});
    const std::size_t usedByMost = (crlf == most) + (lf == most) + (cr == most);
    if (usedByMost > 1)
        return kNewFileLineEnding;
    return crlf == most ? kCrLf : lf == most ? kLf : kCr;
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

// A zero byte cannot be in a name the Windows functions take, and a section header of a new
// file holding one would read as UTF-16 next time.
void RequireSingleLineEntry(std::string_view section, std::string_view key,
                            std::string_view value) {
    constexpr std::string_view kSectionBreakers{"]\r\n\0", 4};
    constexpr std::string_view kKeyBreakers{"=\r\n\0", 4};
    if (section.find_first_of(kSectionBreakers) != std::string_view::npos)
        throw std::invalid_argument("Section name \"" + std::string(section) +
                                    "\" cannot be written to a profile file");
    const auto trimmedKey = Trim(key);
    if (trimmedKey.empty() || trimmedKey.front() == '[' ||
        key.find_first_of(kKeyBreakers) != std::string_view::npos)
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

struct ProfileFileText::Parsed {
    ProfileText text;
};

ProfileFileText ProfileFileText::Read(const std::filesystem::path& file) {
    platform::FileBytes read = platform::ReadFileWithin(file);
    ProfileFileText result;
    switch (read.outcome) {
    case platform::ReadOutcome::Read:
        result.state_ = State::Read;
        result.parsed_ = std::make_shared<const Parsed>(Parsed{Parse(read.bytes)});
        break;
    case platform::ReadOutcome::Missing:
        result.state_ = State::Missing;
        break;
    case platform::ReadOutcome::Refused:
        result.state_ = State::Refused;
        break;
    case platform::ReadOutcome::TooLarge:
        result.state_ = State::TooLarge;
        break;
    }
    return result;
}

std::string ProfileFileText::String(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    if (!parsed_)
        return std::string(defaultValue);
    const std::vector<Line>& lines = parsed_->text.lines;
    const auto range = FindSection(lines, section);
    if (!range)
        return std::string(defaultValue);
    const auto index = FindKey(lines, *range, key);
    if (!index)
        return std::string(defaultValue);
    return std::string(ValueOf(lines[*index].text));
}

std::vector<std::pair<std::string, std::string>>
ProfileFileText::Entries(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    if (!parsed_)
        return entries;
    const std::vector<Line>& lines = parsed_->text.lines;
    const auto range = FindSection(lines, section);
    if (!range)
        return entries;
    for (std::size_t index = range->header + 1; index < range->end; ++index) {
        if (const auto key = KeyNameOf(lines[index].text))
            entries.emplace_back(std::string(*key), std::string(ValueOf(lines[index].text)));
    }
    return entries;
}

std::string ReadProfileString(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view defaultValue) {
    return ProfileFileText::Read(file).String(section, key, defaultValue);
}

bool ProfileFileRefusesReading(const std::filesystem::path& file) {
    return platform::RefusesReading(file);
}

void StoreProfileString(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, std::string_view value) {
    StoreProfileStrings(file, {{section, key, value}});
}

void StoreProfileStrings(const std::filesystem::path& file,
                         const std::vector<ProfileEntry>& entries,
                         const std::filesystem::path& startFrom) {
    for (const ProfileEntry& entry : entries)
        RequireSingleLineEntry(entry.section, entry.key, entry.value);
    const SettingsError refused("Unable to write to " + PathText(file));

    const auto target = platform::FileBehindLinks(file);
    if (!target)
        throw refused;
    std::string bytes;
    switch (platform::ProbeWriteAccess(*target)) {
    case platform::WriteAccess::Missing:
        if (!startFrom.empty()) {
            if (auto start = platform::ReadFileBytes(startFrom))
                bytes = std::move(*start);
        }
        break;
    case platform::WriteAccess::Refused:
        throw refused;
    case platform::WriteAccess::Writable: {
        auto current = platform::ReadFileBytes(*target);
        if (!current)
            throw refused;
        bytes = std::move(*current);
        break;
    }
    }

    ProfileText text = Parse(bytes);
    for (const ProfileEntry& entry : entries)
        SetKey(text.lines, entry.section, entry.key, entry.value);
    if (!platform::ReplaceFileAtomically(*target, Join(text)))
        throw refused;
}

} // namespace corvatine

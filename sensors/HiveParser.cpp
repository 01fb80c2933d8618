#include "sensors/HiveParser.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <utility>
#include <variant>

#include "unicode/AsciiCase.h"
#include "unicode/Utf8.h"

namespace corvatine {

namespace {

constexpr std::string_view kUnicodeHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kAnsiHeader = "REGEDIT4";
constexpr std::string_view kRootKey = "HKEY_CURRENT_USER";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeadingBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

std::string_view TrimBlanks(std::string_view text) {
    text = TrimLeadingBlanks(text);
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

/// What may follow a value's data on its line: nothing, or a comment.
bool IsEndOfData(std::string_view rest) {
    rest = TrimLeadingBlanks(rest);
    return rest.empty() || rest.front() == ';';
}

bool IsHexDigit(char c) {
    const char folded = AsciiLower(c);
    return (folded >= '0' && folded <= '9') || (folded >= 'a' && folded <= 'f');
}

// Windows-1252 maps 0xA0..0xFF to the same code points; 0x80..0x9F to these, and the five
// bytes it leaves undefined to the C1 controls of their own value, as Windows converts them.
constexpr std::array<char16_t, 32> kWindows1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            AppendUtf8(out, byte < 0xA0 ? char32_t{kWindows1252High[byte - 0x80]} : char32_t{byte});
        }
    }
    return out;
}

bool HasNonAscii(std::string_view bytes) {
    return std::ranges::any_of(bytes, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

/// How string data spelt as hex bytes is encoded: UTF-16LE in version 5 files, the file's
/// own narrow encoding in REGEDIT4 files.
enum class HexStringEncoding { Utf16Le, Windows1252, Utf8 };

/// Hands out a text's lines one at a time, without their line ends. Like regedit, it takes
/// "\r\n", "\n" and a "\r" on its own each for a line end.
class LineReader {
public:
    explicit LineReader(std::string_view text) : rest_(text) {}

    std::optional<std::string_view> Next() {
        if (done_) {
            return std::nullopt;
        }
        const std::size_t end = rest_.find_first_of("\r\n");
        const std::string_view line = rest_.substr(0, end);
        if (end == std::string_view::npos) {
            done_ = true;
        } else {
            const bool crLf =
                rest_[end] == '\r' && end + 1 < rest_.size() && rest_[end + 1] == '\n';
            rest_.remove_prefix(end + (crLf ? 2 : 1));
            done_ = rest_.empty();
        }
        return line;
    }

private:
    std::string_view rest_;
    bool done_ = rest_.empty();
};

/// Reads a quoted string starting at text[pos], undoing the \\ and \" escapes; pos ends up
/// after the closing quote. Other backslashes are kept as they stand.
std::optional<std::string> ParseQuoted(std::string_view text, std::size_t& pos) {
    if (pos >= text.size() || text[pos] != '"') {
        return std::nullopt;
    }
    std::string result;
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            pos = i + 1;
            return result;
        }
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
            ++i;
        }
        result += text[i];
    }
    return std::nullopt;
}

std::optional<std::uint32_t> ParseHexNumber(std::string_view digits, std::size_t maxDigits) {
    if (digits.empty() || digits.size() > maxDigits ||
        !std::ranges::all_of(digits, [](char c) { return IsHexDigit(c); })) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    for (const char c : digits) {
        const char folded = AsciiLower(c);
        number = number * 16 +
                 static_cast<std::uint32_t>(folded <= '9' ? folded - '0' : folded - 'a' + 10);
    }
    return number;
}

/// The hex digits at the front of text.
std::string_view LeadingHexDigits(std::string_view text) {
    const auto end = std::ranges::find_if(text, [](char c) { return !IsHexDigit(c); });
    return text.substr(0, static_cast<std::size_t>(end - text.begin()));
}

/// A list of hex bytes, as regedit reads it: "01,02" with a comment or nothing after the last
/// byte. A backslash after a comma (or in place of the first byte) continues the list on the
/// next line that holds anything but blanks or a comment; that line must start with a byte,
/// and is taken up by the value even when it does not. A list that ends with a comma is
/// refused.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view list, LineReader& lines) {
    std::vector<std::uint8_t> bytes;
    bool afterComma = false;
    std::string_view rest = TrimLeadingBlanks(list);
    while (true) {
        if ((afterComma || bytes.empty()) && rest.starts_with('\\')) {
            if (!IsEndOfData(rest.substr(1))) {
                return std::nullopt;
            }
            std::optional<std::string_view> next;
            do {
                next = lines.Next();
                if (!next) {
                    return bytes; // the file ends: the bytes so far are the value
                }
                rest = TrimLeadingBlanks(*next);
            } while (rest.empty() || rest.front() == ';');
            if (!IsHexDigit(rest.front())) {
                return std::nullopt;
            }
            continue;
        }
        if (rest.empty() && !afterComma) {
            return bytes; // "hex:" alone is an empty list
        }
        const std::string_view digits = LeadingHexDigits(rest);
        const auto byte = ParseHexNumber(digits, 2);
        if (!byte) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(*byte));
        rest.remove_prefix(digits.size());
        if (!rest.starts_with(',')) {
            return IsEndOfData(rest) ? std::optional(std::move(bytes)) : std::nullopt;
        }
        rest = TrimLeadingBlanks(rest.substr(1));
        afterComma = true;
    }
}

bool IsStringType(RegistryType type) {
    return type == RegistryType::String || type == RegistryType::ExpandString ||
           type == RegistryType::MultiString;
}

std::vector<std::uint8_t> BytesOf(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

/// `hex:..` or `hex(N):..`; string types come out in UTF-8.
std::optional<HiveValue> ParseHexData(std::string_view data, HexStringEncoding strings,
                                      LineReader& lines) {
    data.remove_prefix(3);
    RegistryType type = RegistryType::Binary;
    if (data.starts_with('(')) {
        const std::size_t close = data.find(')');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const auto number = ParseHexNumber(data.substr(1, close - 1), 8);
        if (!number) {
            return std::nullopt;
        }
        type = static_cast<RegistryType>(*number);
        data.remove_prefix(close + 1);
    }
    if (!data.starts_with(':')) {
        return std::nullopt;
    }
    auto bytes = ParseHexBytes(data.substr(1), lines);
    if (!bytes) {
        return std::nullopt;
    }
    if (IsStringType(type) && strings != HexStringEncoding::Utf8) {
        const std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        bytes =
            BytesOf(strings == HexStringEncoding::Utf16Le ? Utf16LeToUtf8(raw, Surrogates::Rejected)
                                                          : Windows1252ToUtf8(raw));
    }
    return HiveValue{{}, type, std::move(*bytes)};
}

std::optional<HiveValue> ParseData(std::string_view data, HexStringEncoding strings,
                                   LineReader& lines) {
    if (data.starts_with('"')) {
        std::size_t pos = 0;
        const auto text = ParseQuoted(data, pos);
        if (!text || !IsEndOfData(data.substr(pos))) {
            return std::nullopt;
        }
        auto bytes = BytesOf(*text);
        bytes.push_back(0);
        return HiveValue{{}, RegistryType::String, std::move(bytes)};
    }
    if (StartsWithIgnoringCase(data, "dword:")) {
        const std::string_view rest = TrimLeadingBlanks(data.substr(6));
        const std::string_view digits = LeadingHexDigits(rest);
        const auto number = ParseHexNumber(digits, 8);
        if (!number || !IsEndOfData(rest.substr(digits.size()))) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> bytes;
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(*number >> shift));
        }
        return HiveValue{{}, RegistryType::Dword, std::move(bytes)};
    }
    if (StartsWithIgnoringCase(data, "hex")) {
        return ParseHexData(data, strings, lines);
    }
    return std::nullopt;
}

/// A value line's name, to be deleted (`"name"=-`).
struct ValueDeletion {
    std::string name;
};
using ValueLine = std::variant<std::monostate, HiveValue, ValueDeletion>;

/// `"name"=data` or `@=data`, with `-` for data deleting the value. Hex data may take up the
/// lines after it; a line that does not parse gives nothing.
ValueLine ParseValueLine(std::string_view line, HexStringEncoding strings, LineReader& lines) {
    std::string name;
    std::size_t pos = 0;
    if (line.starts_with('@')) {
        pos = 1;
    } else {
        auto quoted = ParseQuoted(line, pos);
        if (!quoted) {
            return {};
        }
        name = std::move(*quoted);
    }
    const std::string_view rest = TrimLeadingBlanks(line.substr(pos));
    if (!rest.starts_with('=')) {
        return {};
    }
    const std::string_view data = TrimBlanks(rest.substr(1));
    if (data.starts_with('-')) {
        return IsEndOfData(data.substr(1)) ? ValueLine(ValueDeletion{std::move(name)})
                                           : ValueLine();
    }
    auto value = ParseData(data, strings, lines);
    if (!value) {
        return {};
    }
    value->name = std::move(name);
    return std::move(*value);
}

/// The path below HKEY_CURRENT_USER named by a key line's inside, or nothing for keys of
/// other roots. Backslashes at its end name the same key, as they do to the registry.
std::optional<std::string_view> CurrentUserPath(std::string_view keyName) {
    if (!StartsWithIgnoringCase(keyName, kRootKey)) {
        return std::nullopt;
    }
    std::string_view path = keyName.substr(kRootKey.size());
    if (!path.empty() && !path.starts_with('\\')) {
        return std::nullopt;
    }
    while (path.ends_with('\\')) {
        path.remove_suffix(1);
    }
    if (!path.empty()) {
        path.remove_prefix(1);
    }
    return path;
}

/// The keys of a file as its lines, taken in turn, leave them: values set and deleted, keys
/// made and deleted with their subkeys. Deleted ones stay in place until Finish drops them.
class KeyBuilder {
public:
    std::size_t FindOrAdd(std::string_view path) {
        const auto [found, added] = byPath_.try_emplace(FoldedPath(path), keys_.size());
        if (added) {
            keys_.push_back(Key{HiveKey{std::string(path), {}, {}}, {}, false});
        }
        return found->second;
    }

    /// The key and every key below it.
    void DeleteTree(std::string_view path) {
        const std::string folded = FoldedPath(path);
        const auto erase = [this](auto first, auto last) {
            for (auto it = first; it != last; ++it) {
                keys_[it->second].deleted = true;
            }
            byPath_.erase(first, last);
        };
        const auto itself = byPath_.find(folded);
        if (itself != byPath_.end()) {
            erase(itself, std::next(itself));
        }
        erase(byPath_.lower_bound(folded + FoldedPath("\\")),
              byPath_.lower_bound(folded + FoldedPath("]")));
    }

    /// A name given again keeps its first place and takes the later data, as an import would;
    /// one given again after its deletion comes last.
    void SetValue(std::size_t key, HiveValue value) {
        Key& target = keys_[key];
        const auto [found, added] =
            target.key.positions.try_emplace(value.name, target.key.values.size());
        if (added) {
            target.key.values.push_back(std::move(value));
            target.deletedValues.push_back(false);
        } else {
            HiveValue& existing = target.key.values[found->second];
            existing.type = value.type;
            existing.data = std::move(value.data);
        }
    }

    void DeleteValue(std::size_t key, const std::string& name) {
        Key& target = keys_[key];
        const auto found = target.key.positions.find(name);
        if (found != target.key.positions.end()) {
            target.deletedValues[found->second] = true;
            target.key.positions.erase(found);
        }
    }

    std::vector<HiveKey> Finish() && {
        std::vector<HiveKey> keys;
        for (Key& built : keys_) {
            if (built.deleted) {
                continue;
            }
            if (std::ranges::find(built.deletedValues, true) != built.deletedValues.end()) {
                HiveKey& key = built.key;
                std::vector<HiveValue> kept;
                for (std::size_t i = 0; i < key.values.size(); ++i) {
                    if (!built.deletedValues[i]) {
                        kept.push_back(std::move(key.values[i]));
                    }
                }
                key.values = std::move(kept);
                key.positions.clear();
                for (std::size_t i = 0; i < key.values.size(); ++i) {
                    key.positions.emplace(key.values[i].name, i);
                }
            }
            keys.push_back(std::move(built.key));
        }
        return keys;
    }

private:
    struct Key {
        HiveKey key;
        std::vector<bool> deletedValues;
        bool deleted = false;
    };
    std::vector<Key> keys_;
    std::map<std::string, std::size_t> byPath_;
};

} // namespace

std::vector<HiveKey> ParseHiveFile(std::string_view fileBytes) {
    std::string decoded;
    std::string_view text = fileBytes;
    const bool utf16File = text.starts_with(kUtf16LeBom);
    if (utf16File) {
        decoded = Utf16LeToUtf8(text.substr(kUtf16LeBom.size()), Surrogates::Rejected);
        text = decoded;
    }
    const bool utf8Bom = !utf16File && text.starts_with(kUtf8Bom);
    if (utf8Bom) {
        text.remove_prefix(kUtf8Bom.size());
    }
    LineReader header(text);
    const auto headerLine = header.Next();
    if (!headerLine) {
        return {};
    }
    const std::string_view headerText = TrimBlanks(*headerLine);
    if (headerText != kUnicodeHeader && headerText != kAnsiHeader) {
        return {};
    }
    HexStringEncoding strings = HexStringEncoding::Utf16Le;
    if (headerText == kAnsiHeader) {
        strings = HexStringEncoding::Utf8;
        // Windows writes REGEDIT4 files in its ANSI code page, and marks nothing else.
        if (!utf16File && !utf8Bom) {
            strings = HexStringEncoding::Windows1252;
            if (HasNonAscii(text)) {
                decoded = Windows1252ToUtf8(text);
                text = decoded;
            }
        }
    }

    LineReader lines(text);
    lines.Next();
    KeyBuilder keys;
    constexpr std::size_t kNoKey = std::numeric_limits<std::size_t>::max();
    std::size_t currentKey = kNoKey;
    while (const auto next = lines.Next()) {
        const std::string_view line = TrimBlanks(*next);
        if (line.starts_with('[')) {
            // As regedit: a blank after the bracket, or no closing bracket, and the line names
            // no key; a minus sign right before the root deletes the key with its subkeys.
            const std::size_t close = line.rfind(']');
            if (line.size() < 2 || IsBlank(line[1]) || close == std::string_view::npos) {
                currentKey = kNoKey; // rather than put its values into the key before
                continue;
            }
            std::string_view keyName = line.substr(1, close - 1);
            const bool deletion = keyName.starts_with('-');
            if (deletion) {
                keyName.remove_prefix(1);
            }
            const auto path = CurrentUserPath(keyName);
            if (deletion) {
                currentKey = kNoKey;
                if (path && !path->empty()) {
                    keys.DeleteTree(*path);
                }
            } else {
                currentKey = path ? keys.FindOrAdd(*path) : kNoKey;
            }
            continue;
        }
        if (!line.starts_with('"') && !line.starts_with('@')) {
            continue; // comments, and whatever else regedit passes over
        }
        // Parsed even outside a key: hex data takes up its continuation lines all the same.
        ValueLine value = ParseValueLine(line, strings, lines);
        if (currentKey == kNoKey) {
            continue;
        }
        if (auto* set = std::get_if<HiveValue>(&value)) {
            keys.SetValue(currentKey, std::move(*set));
        } else if (const auto* deletion = std::get_if<ValueDeletion>(&value)) {
            keys.DeleteValue(currentKey, deletion->name);
        }
    }
    return std::move(keys).Finish();
}

const HiveKey* FindHiveKey(const std::vector<HiveKey>& keys, std::string_view path) {
    const auto found = std::ranges::find_if(
        keys, [path](const HiveKey& key) { return EqualsAsRegistryNames(key.path, path); });
    return found == keys.end() ? nullptr : &*found;
}

const HiveValue* FindHiveValue(const HiveKey& key, std::string_view name) {
    const auto found = key.positions.find(name);
    return found == key.positions.end() ? nullptr : &key.values[found->second];
}

} // namespace corvatine

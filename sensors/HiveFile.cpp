#include "sensors/HiveFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvatine {

namespace {

constexpr std::string_view kUnicodeHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kAnsiHeader = "REGEDIT4";
constexpr std::string_view kRootKey = "HKEY_CURRENT_USER";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

char FoldAsciiCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b,
                              [](char x, char y) { return FoldAsciiCase(x) == FoldAsciiCase(y); });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

/// A trailing odd byte is dropped; an unpaired surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes) {
    constexpr char32_t kReplacement = 0xFFFD;
    std::string out;
    out.reserve(bytes.size() / 2);
    const auto unitAt = [&bytes](std::size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
        AppendUtf8(out, surrogate ? kReplacement : char32_t{unit});
    }
    return out;
}

std::string DecodeFileText(std::string_view bytes) {
    if (bytes.starts_with(kUtf16LeBom)) {
        return Utf16LeToUtf8(bytes.substr(kUtf16LeBom.size()));
    }
    if (bytes.starts_with(kUtf8Bom)) {
        bytes.remove_prefix(kUtf8Bom.size());
    }
    return std::string(bytes);
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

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
    if (digits.empty() || digits.size() > maxDigits) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    for (const char c : digits) {
        const char folded = FoldAsciiCase(c);
        std::uint32_t digit = 0;
        if (folded >= '0' && folded <= '9') {
            digit = static_cast<std::uint32_t>(folded - '0');
        } else if (folded >= 'a' && folded <= 'f') {
            digit = static_cast<std::uint32_t>(folded - 'a' + 10);
        } else {
            return std::nullopt;
        }
        number = number * 16 + digit;
    }
    return number;
}

std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view list) {
    std::vector<std::uint8_t> bytes;
    list = TrimBlanks(list);
    if (list.empty()) {
        return bytes;
    }
    while (true) {
        const std::size_t comma = list.find(',');
        const auto byte = ParseHexNumber(TrimBlanks(list.substr(0, comma)), 2);
        if (!byte) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(*byte));
        if (comma == std::string_view::npos) {
            return bytes;
        }
        list.remove_prefix(comma + 1);
    }
}

bool IsStringType(RegistryType type) {
    return type == RegistryType::String || type == RegistryType::ExpandString ||
           type == RegistryType::MultiString;
}

std::vector<std::uint8_t> BytesOf(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

/// `hex:..` or `hex(N):..`. Version 5 files spell string types in UTF-16LE; version 4 files
/// in the same narrow encoding as the file itself, which is taken as UTF-8.
std::optional<HiveValue> ParseHexData(std::string_view data, bool utf16Strings) {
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
    auto bytes = ParseHexBytes(data.substr(1));
    if (!bytes) {
        return std::nullopt;
    }
    if (utf16Strings && IsStringType(type)) {
        const std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        bytes = BytesOf(Utf16LeToUtf8(raw));
    }
    return HiveValue{{}, type, std::move(*bytes)};
}

std::optional<HiveValue> ParseData(std::string_view data, bool utf16Strings) {
    if (data.starts_with('"')) {
        std::size_t pos = 0;
        const auto text = ParseQuoted(data, pos);
        if (!text || pos != data.size()) {
            return std::nullopt;
        }
        auto bytes = BytesOf(*text);
        bytes.push_back(0);
        return HiveValue{{}, RegistryType::String, std::move(bytes)};
    }
    if (StartsWithIgnoringCase(data, "dword:")) {
        const auto number = ParseHexNumber(data.substr(6), 8);
        if (!number) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> bytes;
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(*number >> shift));
        }
        return HiveValue{{}, RegistryType::Dword, std::move(bytes)};
    }
    if (StartsWithIgnoringCase(data, "hex")) {
        return ParseHexData(data, utf16Strings);
    }
    return std::nullopt;
}

/// `"name"=data` or `@=data`; deletions (`=-`) give nothing, as there is nothing to delete.
std::optional<HiveValue> ParseValueLine(std::string_view line, bool utf16Strings) {
    std::string name;
    std::size_t pos = 0;
    if (line.starts_with('@')) {
        pos = 1;
    } else {
        auto quoted = ParseQuoted(line, pos);
        if (!quoted) {
            return std::nullopt;
        }
        name = std::move(*quoted);
    }
    const std::string_view rest = TrimBlanks(line.substr(pos));
    if (!rest.starts_with('=')) {
        return std::nullopt;
    }
    auto value = ParseData(TrimBlanks(rest.substr(1)), utf16Strings);
    if (value) {
        value->name = std::move(name);
    }
    return value;
}

/// The path below HKEY_CURRENT_USER named by a key line's inside, or nothing for keys of
/// other roots and for key deletions.
std::optional<std::string_view> CurrentUserPath(std::string_view keyName) {
    if (!StartsWithIgnoringCase(keyName, kRootKey)) {
        return std::nullopt;
    }
    std::string_view path = keyName.substr(kRootKey.size());
    if (path.empty()) {
        return path;
    }
    if (!path.starts_with('\\')) {
        return std::nullopt;
    }
    return path.substr(1);
}

std::size_t FindOrAddKey(std::vector<HiveKey>& keys, std::string_view path) {
    const auto found = std::ranges::find_if(
        keys, [path](const HiveKey& key) { return EqualsIgnoringCase(key.path, path); });
    if (found != keys.end()) {
        return static_cast<std::size_t>(found - keys.begin());
    }
    keys.push_back(HiveKey{std::string(path), {}});
    return keys.size() - 1;
}

/// A name given again keeps its first place and takes the later data, as an import would.
void SetValue(HiveKey& key, HiveValue value) {
    const auto found = std::ranges::find_if(key.values, [&value](const HiveValue& existing) {
        return EqualsIgnoringCase(existing.name, value.name);
    });
    if (found == key.values.end()) {
        key.values.push_back(std::move(value));
    } else {
        found->type = value.type;
        found->data = std::move(value.data);
    }
}

} // namespace

std::vector<HiveKey> ParseHiveFile(std::string_view fileBytes) {
    const std::string text = DecodeFileText(fileBytes);
    const std::vector<std::string_view> lines = SplitLines(text);
    if (lines.empty()) {
        return {};
    }
    const std::string_view header = TrimBlanks(lines.front());
    if (header != kUnicodeHeader && header != kAnsiHeader) {
        return {};
    }
    const bool utf16Strings = header == kUnicodeHeader;

    std::vector<HiveKey> keys;
    std::optional<std::size_t> currentKey;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string logicalLine(TrimBlanks(lines[i]));
        // Long hex lists go on over indented lines, each but the last ending in a backslash.
        while (logicalLine.ends_with('\\') && i + 1 < lines.size() && !lines[i + 1].empty() &&
               IsBlank(lines[i + 1].front())) {
            logicalLine.pop_back();
            logicalLine += TrimBlanks(lines[++i]);
        }
        const std::string_view line = logicalLine;
        if (line.empty() || line.starts_with(';')) {
            continue;
        }
        if (line.starts_with('[')) {
            const std::size_t close = line.rfind(']');
            const auto path = close == std::string_view::npos
                                  ? std::nullopt
                                  : CurrentUserPath(line.substr(1, close - 1));
            currentKey = path ? std::optional(FindOrAddKey(keys, *path)) : std::nullopt;
            continue;
        }
        if (!currentKey) {
            continue;
        }
        if (auto value = ParseValueLine(line, utf16Strings)) {
            SetValue(keys[*currentKey], std::move(*value));
        }
    }
    return keys;
}

const HiveKey* FindHiveKey(const std::vector<HiveKey>& keys, std::string_view path) {
    const auto found = std::ranges::find_if(
        keys, [path](const HiveKey& key) { return EqualsIgnoringCase(key.path, path); });
    return found == keys.end() ? nullptr : &*found;
}

const HiveValue* FindHiveValue(const HiveKey& key, std::string_view name) {
    const auto found = std::ranges::find_if(key.values, [name](const HiveValue& value) {
        return EqualsIgnoringCase(value.name, name);
    });
    return found == key.values.end() ? nullptr : &*found;
}

std::filesystem::path DefaultHivePath() {
    std::filesystem::path configHome;
    const char* xdgConfigHome = std::getenv("XDG_CONFIG_HOME");
    if (xdgConfigHome != nullptr && *xdgConfigHome != '\0') {
        configHome = xdgConfigHome;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') {
            return {};
        }
        configHome = std::filesystem::path(home) / ".config";
    }
    return configHome / "corvatine" / "HKEY_CURRENT_USER.reg";
}

HiveFileRegistry::HiveFileRegistry(std::filesystem::path file) : file_(std::move(file)) {}

// A file grants every right, so the access asked for makes no difference.
bool HiveFileRegistry::OpenKey(const std::string& path, RegistryAccess) {
    ReloadIfChanged();
    openKeyPath_.reset();
    if (FindHiveKey(keys_, path) == nullptr) {
        return false;
    }
    openKeyPath_ = path;
    return true;
}

std::vector<std::string> HiveFileRegistry::ValueNames() {
    ReloadIfChanged();
    std::vector<std::string> names;
    if (const HiveKey* key = OpenKeyOfFile()) {
        for (const HiveValue& value : key->values) {
            names.push_back(value.name);
        }
    }
    return names;
}

ValueQuery HiveFileRegistry::QueryValueSize(const std::string& name) {
    sizedName_.reset();
    if (!openKeyPath_) {
        return {};
    }
    ReloadIfChanged();
    sizedName_ = name;
    const HiveValue* value = FindOpenValue(name);
    if (value == nullptr) {
        return {RegistryStatus::NotFound, RegistryType::None, 0};
    }
    return {RegistryStatus::Ok, value->type, value->data.size()};
}

ValueQuery HiveFileRegistry::ReadValue(const std::string& name, std::span<std::uint8_t> buffer) {
    // A read that follows the size query of the same value takes its data from the file
    // that query looked at: the pair then sees one consistent file, and a once-a-second
    // walk over every reading looks at the file once per reading, not twice.
    const bool sized = sizedName_ == name;
    sizedName_.reset();
    if (!openKeyPath_) {
        return {};
    }
    if (!sized) {
        ReloadIfChanged();
    }
    const HiveValue* value = FindOpenValue(name);
    if (value == nullptr) {
        return {RegistryStatus::NotFound, RegistryType::None, 0};
    }
    if (value->data.size() > buffer.size()) {
        return {RegistryStatus::MoreData, value->type, value->data.size()};
    }
    std::ranges::copy(value->data, buffer.begin());
    return {RegistryStatus::Ok, value->type, value->data.size()};
}

void HiveFileRegistry::CloseKey() {
    openKeyPath_.reset();
    sizedName_.reset();
}

void HiveFileRegistry::Forget() {
    keys_.clear();
    loadedStamp_.reset();
}

void HiveFileRegistry::ReloadIfChanged() {
    const auto stampOf = [](const struct stat& info) {
        return FileStamp{static_cast<std::uint64_t>(info.st_dev),
                         static_cast<std::uint64_t>(info.st_ino),
                         static_cast<std::int64_t>(info.st_size),
                         static_cast<std::int64_t>(info.st_mtim.tv_sec),
                         static_cast<std::int64_t>(info.st_mtim.tv_nsec),
                         static_cast<std::int64_t>(info.st_ctim.tv_sec),
                         static_cast<std::int64_t>(info.st_ctim.tv_nsec)};
    };
    struct stat info {};
    if (::stat(file_.c_str(), &info) != 0) {
        Forget();
        return;
    }
    if (loadedStamp_ == stampOf(info)) {
        return;
    }
    // The stamp kept is that of the file actually read, which may already be a newer one.
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Forget();
        return;
    }
    std::string bytes;
    bool readFailed = ::fstat(fd, &info) != 0;
    char chunk[16384];
    while (!readFailed) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count > 0) {
            bytes.append(chunk, static_cast<std::size_t>(count));
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            readFailed = true;
        }
    }
    ::close(fd);
    if (readFailed) {
        Forget();
        return;
    }
    keys_ = ParseHiveFile(bytes);
    loadedStamp_ = stampOf(info);
}

const HiveKey* HiveFileRegistry::OpenKeyOfFile() {
    return openKeyPath_ ? FindHiveKey(keys_, *openKeyPath_) : nullptr;
}

const HiveValue* HiveFileRegistry::FindOpenValue(const std::string& name) {
    const HiveKey* key = OpenKeyOfFile();
    return key == nullptr ? nullptr : FindHiveValue(*key, name);
}

} // namespace corvatine

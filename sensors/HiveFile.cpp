#include "sensors/HiveFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "unicode/Utf8.h"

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

/// Hands out a text's lines one at a time, without their line endings. A line that goes on
/// over the next (see Next) is joined into a buffer kept from line to line; every other
/// line is a view into the text.
class LineReader {
public:
    explicit LineReader(std::string_view text) : rest_(text) {}

    std::optional<std::string_view> NextRaw() {
        if (done_) {
            return std::nullopt;
        }
        const std::size_t end = rest_.find('\n');
        std::string_view line = rest_.substr(0, end);
        if (end == std::string_view::npos) {
            done_ = true;
        } else {
            rest_.remove_prefix(end + 1);
            done_ = rest_.empty();
        }
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        return line;
    }

    /// The next line with its blanks trimmed. Long hex lists go on over indented lines,
    /// each but the last ending in a backslash.
    std::optional<std::string_view> Next() {
        auto line = NextRaw();
        if (!line) {
            return std::nullopt;
        }
        std::string_view trimmed = TrimBlanks(*line);
        if (!trimmed.ends_with('\\') || !NextIsIndented()) {
            return trimmed;
        }
        joined_.assign(trimmed);
        while (joined_.ends_with('\\') && NextIsIndented()) {
            joined_.pop_back();
            joined_ += TrimBlanks(*NextRaw());
        }
        return std::string_view(joined_);
    }

private:
    bool NextIsIndented() const { return !done_ && !rest_.empty() && IsBlank(rest_.front()); }

    std::string_view rest_;
    bool done_ = rest_.empty();
    std::string joined_;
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

/// `hex:..` or `hex(N):..`; string types come out in UTF-8.
std::optional<HiveValue> ParseHexData(std::string_view data, HexStringEncoding strings) {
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
    if (IsStringType(type) && strings != HexStringEncoding::Utf8) {
        const std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        bytes =
            BytesOf(strings == HexStringEncoding::Utf16Le ? Utf16LeToUtf8(raw, Surrogates::Rejected)
                                                          : Windows1252ToUtf8(raw));
    }
    return HiveValue{{}, type, std::move(*bytes)};
}

std::optional<HiveValue> ParseData(std::string_view data, HexStringEncoding strings) {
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
        return ParseHexData(data, strings);
    }
    return std::nullopt;
}

/// `"name"=data` or `@=data`; deletions (`=-`) give nothing, as there is nothing to delete.
std::optional<HiveValue> ParseValueLine(std::string_view line, HexStringEncoding strings) {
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
    auto value = ParseData(TrimBlanks(rest.substr(1)), strings);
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

using KeyPositions = std::unordered_map<std::string, std::size_t, FoldedNameHash, FoldedNameEqual>;

std::size_t FindOrAddKey(std::vector<HiveKey>& keys, KeyPositions& positions,
                         std::string_view path) {
    const auto [found, added] = positions.try_emplace(std::string(path), keys.size());
    if (added) {
        keys.push_back(HiveKey{std::string(path), {}, {}});
    }
    return found->second;
}

/// A name given again keeps its first place and takes the later data, as an import would.
void SetValue(HiveKey& key, HiveValue value) {
    const auto [found, added] = key.positions.try_emplace(value.name, key.values.size());
    if (added) {
        key.values.push_back(std::move(value));
    } else {
        HiveValue& existing = key.values[found->second];
        existing.type = value.type;
        existing.data = std::move(value.data);
    }
}

} // namespace

std::size_t FoldedNameHash::operator()(std::string_view name) const {
    // FNV-1a over the case-folded bytes.
    std::size_t hash = 14695981039346656037ull;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(FoldAsciiCase(c))) * 1099511628211ull;
    }
    return hash;
}

bool FoldedNameEqual::operator()(std::string_view a, std::string_view b) const {
    return EqualsIgnoringCase(a, b);
}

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
    const auto headerLine = header.NextRaw();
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
    lines.NextRaw();
    std::vector<HiveKey> keys;
    KeyPositions keyPositions;
    std::optional<std::size_t> currentKey;
    while (const auto next = lines.Next()) {
        const std::string_view line = *next;
        if (line.empty() || line.starts_with(';')) {
            continue;
        }
        if (line.starts_with('[')) {
            const std::size_t close = line.rfind(']');
            const auto path = close == std::string_view::npos
                                  ? std::nullopt
                                  : CurrentUserPath(line.substr(1, close - 1));
            currentKey =
                path ? std::optional(FindOrAddKey(keys, keyPositions, *path)) : std::nullopt;
            continue;
        }
        if (!currentKey) {
            continue;
        }
        if (auto value = ParseValueLine(line, strings)) {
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
    const auto found = key.positions.find(name);
    return found == key.positions.end() ? nullptr : &key.values[found->second];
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
    openKeyPath_ = path;
    openKey_ = FindHiveKey(keys_, path);
    if (openKey_ == nullptr) {
        openKeyPath_.reset();
        return false;
    }
    return true;
}

std::vector<std::string> HiveFileRegistry::ValueNames() {
    ReloadIfChanged();
    std::vector<std::string> names;
    listed_.clear();
    lastListedAsked_.reset();
    if (openKey_ != nullptr) {
        for (const HiveValue& value : openKey_->values) {
            listed_.try_emplace(value.name, names.size());
            names.push_back(value.name);
        }
    }
    listedNames_ = names;
    return names;
}

std::optional<std::size_t> HiveFileRegistry::ListedPosition(const std::string& name) const {
    // A walk asks for the names in their listed order: the one after the last asked for is
    // the likely one, and matching it saves a search.
    if (lastListedAsked_ && *lastListedAsked_ + 1 < listedNames_.size() &&
        listedNames_[*lastListedAsked_ + 1] == name) {
        return *lastListedAsked_ + 1;
    }
    const auto found = listed_.find(name);
    return found == listed_.end() ? std::nullopt : std::optional(found->second);
}

void HiveFileRegistry::ReloadIfWalkRestarts(const std::string& name) {
    const auto position = ListedPosition(name);
    if (!position || !lastListedAsked_ || *position <= *lastListedAsked_) {
        ReloadIfChanged();
    }
    lastListedAsked_ = position;
}

ValueQuery HiveFileRegistry::QueryValueSize(const std::string& name) {
    sizedName_.reset();
    if (!openKeyPath_) {
        return {};
    }
    ReloadIfWalkRestarts(name);
    sizedName_ = name;
    const HiveValue* value = FindOpenValue(name);
    sizedValue_ = value;
    if (value == nullptr) {
        return {RegistryStatus::NotFound, RegistryType::None, 0};
    }
    return {RegistryStatus::Ok, value->type, value->data.size()};
}

ValueQuery HiveFileRegistry::ReadValue(const std::string& name, std::span<std::uint8_t> buffer) {
    // A read that follows the size query of the same value takes its data from the file
    // that query looked at, so the pair sees one consistent file.
    const bool sized = sizedName_ == name;
    sizedName_.reset();
    if (!openKeyPath_) {
        return {};
    }
    const HiveValue* value = sizedValue_;
    if (!sized) {
        ReloadIfWalkRestarts(name);
        value = FindOpenValue(name);
    }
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
    openKey_ = nullptr;
    sizedName_.reset();
    lastListedAsked_.reset();
}

void HiveFileRegistry::Load(std::vector<HiveKey> keys, std::optional<FileStamp> stamp) {
    keys_ = std::move(keys);
    loadedStamp_ = stamp;
    openKey_ = openKeyPath_ ? FindHiveKey(keys_, *openKeyPath_) : nullptr;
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
    // Opening a named pipe or a device could wait forever, or read without end.
    if (::stat(file_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        Load({}, std::nullopt);
        return;
    }
    if (loadedStamp_ == stampOf(info)) {
        return;
    }
    if (info.st_size > kMaxHiveFileBytes) {
        Load({}, stampOf(info));
        return;
    }
    // The stamp kept is that of the file actually read, which may already be a newer one;
    // O_NONBLOCK keeps the open from waiting should a pipe have taken the file's place.
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        Load({}, std::nullopt);
        return;
    }
    std::string bytes;
    bool readFailed = ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode);
    bool tooLarge = !readFailed && info.st_size > kMaxHiveFileBytes;
    char chunk[16384];
    while (!readFailed && !tooLarge) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count > 0) {
            bytes.append(chunk, static_cast<std::size_t>(count));
            tooLarge = bytes.size() > static_cast<std::size_t>(kMaxHiveFileBytes);
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            readFailed = true;
        }
    }
    ::close(fd);
    if (readFailed) {
        Load({}, std::nullopt);
    } else if (tooLarge) {
        Load({}, stampOf(info));
    } else {
        Load(ParseHiveFile(bytes), stampOf(info));
    }
}

const HiveValue* HiveFileRegistry::FindOpenValue(const std::string& name) const {
    if (openKey_ == nullptr) {
        return nullptr;
    }
    // Values mostly keep their places from one file to the next.
    if (lastListedAsked_ && *lastListedAsked_ < openKey_->values.size() &&
        openKey_->values[*lastListedAsked_].name == name) {
        return &openKey_->values[*lastListedAsked_];
    }
    return FindHiveValue(*openKey_, name);
}

} // namespace corvatine

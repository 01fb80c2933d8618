#include "sensors/HiveFile.h"
#include "../TemporaryDirectory.h"
#include "sensors/SensorFeed.h"

#include <doctest/doctest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

using namespace corvatine;
using corvatine::testing::TemporaryDirectory;
using namespace std::string_literals;

namespace {

const std::string kHiveData = CORVATINE_TEST_DATA "/hive/";
const std::string kTypesKey = "Software\\Corvatine\\Types";
const std::string kEverestKey = "Software\\Lavalys\\EVEREST\\SensorValues";

std::vector<HiveKey> ParseFixture(const std::string& fixture) {
    std::ifstream in(kHiveData + fixture, std::ios::binary);
    REQUIRE_MESSAGE(in, "cannot open fixture " << fixture);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return ParseHiveFile(bytes);
}

std::string AsText(const std::vector<std::uint8_t>& data) { return {data.begin(), data.end()}; }

/// String data with its terminating zero.
std::string Sz(const std::string& text) { return text + '\0'; }

/// Replaces the hive the way the publishing program does: a new file renamed over the old.
bool ReplaceHive(const std::filesystem::path& hive, const std::string& cpuTemperature) {
    const std::filesystem::path next = hive.parent_path() / "next.reg";
    {
        std::ofstream out(next, std::ios::binary | std::ios::trunc);
        out << "Windows Registry Editor Version 5.00\r\n\r\n"
            << "[HKEY_CURRENT_USER\\Software\\Lavalys\\EVEREST\\SensorValues]\r\n"
            << "\"Value.TCPU\"=\"" << cpuTemperature << "\"\r\n";
        if (!out) {
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(next, hive, error);
    return !error;
}

/// Puts an environment variable back as it was when the object goes.
class SavedVariable {
public:
    explicit SavedVariable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) {
            value_ = value;
        }
    }
    ~SavedVariable() { Set(value_); }
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;

    /// Nothing unsets the variable.
    void Set(const std::optional<std::string>& value) const {
        value ? setenv(name_, value->c_str(), 1) : unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> value_;
};

struct ValueCase {
    std::string description;
    std::string fixture;
    std::string keyPath;
    std::string name;
    RegistryType type;
    std::string data;
};

struct KeyCase {
    std::string description;
    std::string fixture;
    std::string keyPath;
    bool keyExists;
    std::vector<std::string> names;
};

struct PathCase {
    std::string description;
    std::optional<std::string> configHome;
    std::optional<std::string> home;
    std::string path;
};

} // namespace

TEST_CASE("values are parsed from export files") {
    const std::string types = "all-types.reg";
    const RegistryType sz = RegistryType::String;
    const ValueCase cases[] = {
        {"default value", types, kTypesKey, "", sz, Sz("default text")},
        {"string in UTF-8", types, kTypesKey, "String", sz, Sz("40 °C")},
        {"escaped backslashes and quotes", types, kTypesKey, "Escapes", sz,
         Sz("C:\\Temp\\\"quoted\"")},
        {"other backslash kept", types, kTypesKey, "Other backslash", sz, Sz("a\\nb")},
        {"empty string", types, kTypesKey, "Empty", sz, Sz("")},
        {"dword little-endian", types, kTypesKey, "Dword", RegistryType::Dword, "\x2a\0\0\0"s},
        {"binary", types, kTypesKey, "Binary", RegistryType::Binary, "\xde\xad\xbe\xef"},
        {"empty binary", types, kTypesKey, "EmptyBinary", RegistryType::Binary, ""},
        {"hex(0) none", types, kTypesKey, "None", RegistryType::None, "\x01\x02"},
        {"hex(1) string from UTF-16LE", types, kTypesKey, "StringAsHex", sz, Sz("°C")},
        {"hex(2) expandable string from UTF-16LE", types, kTypesKey, "Expand",
         RegistryType::ExpandString, Sz("%TEMP%")},
        {"hex(4) dword", types, kTypesKey, "DwordAsHex", RegistryType::Dword, "\x2a\0\0\0"s},
        {"hex(7) multi-string", types, kTypesKey, "Multi", RegistryType::MultiString, "a\0b\0\0"s},
        {"hex(b) qword", types, kTypesKey, "Qword", RegistryType::Qword, "\x2a\0\0\0\0\0\0\0"s},
        {"UTF-16 surrogate pair", types, kTypesKey, "Surrogates", sz, Sz("\xF0\x9F\x98\x80")},
        {"escaped quotes in a name", types, kTypesKey, "Escaped \"name\"", sz, Sz("x")},
        {"escaped backslash in a name", types, kTypesKey, "Back\\slash", sz, Sz("y")},
        {"blanks around the equals sign", types, kTypesKey, "Spaced", sz, Sz("z")},
        {"hex list continued on the next line", types, kTypesKey, "Continued",
         RegistryType::ExpandString, Sz("%SystemRoot%\\system32")},
        {"key and value found in any case", types, "SOFTWARE\\corvatine\\types", "string", sz,
         Sz("40 °C")},

        {"REGEDIT4 string", "regedit4.reg", kTypesKey, "String", sz, Sz("40")},
        {"REGEDIT4 hex(2) in the file's own encoding", "regedit4.reg", kTypesKey, "Expand",
         RegistryType::ExpandString, Sz("%TEMP%")},
        {"REGEDIT4 short dword", "regedit4.reg", kTypesKey, "Dword", RegistryType::Dword,
         "\x10\0\0\0"s},

        {"UTF-16LE file", "utf16le-bom.reg", kEverestKey, "Value.TCPU", sz, Sz("40 °C")},
        {"UTF-16LE file, character outside the BMP", "utf16le-bom.reg", kEverestKey, "Value.Face",
         sz, Sz("\xF0\x9F\x98\x80")},
        {"UTF-16LE file, hex(2)", "utf16le-bom.reg", kEverestKey, "Value.Expand",
         RegistryType::ExpandString, Sz("%TEMP%")},
        {"UTF-8 file with byte-order mark", "utf8-bom.reg", kEverestKey, "Value.TCPU", sz,
         Sz("40 °C")},

        {"repeated name takes the last data", "malformed.reg", kEverestKey, "First", sz,
         Sz("one again")},
        {"key given twice is merged", "malformed.reg", kEverestKey, "Third", sz, Sz("3")},
    };
    for (const ValueCase& row : cases) {
        CAPTURE(row.description);
        const std::vector<HiveKey> keys = ParseFixture(row.fixture);
        const HiveKey* key = FindHiveKey(keys, row.keyPath);
        REQUIRE(key != nullptr);
        const HiveValue* value = FindHiveValue(*key, row.name);
        REQUIRE(value != nullptr);
        CHECK(value->type == row.type);
        CHECK(AsText(value->data) == row.data);
    }
}

TEST_CASE("a key lists its values in file order") {
    const KeyCase cases[] = {
        {"file order, default value first, deletion skipped",
         "all-types.reg",
         kTypesKey,
         true,
         {"", "String", "Escapes", "Other backslash", "Empty", "Dword", "Binary", "EmptyBinary",
          "None", "StringAsHex", "Expand", "DwordAsHex", "Multi", "Qword", "Surrogates",
          "Escaped \"name\"", "Back\\slash", "Spaced", "Continued"}},
        {"REGEDIT4", "regedit4.reg", kTypesKey, true, {"String", "Expand", "Dword"}},
        {"only well-formed lines of this key, first spelling kept",
         "malformed.reg",
         kEverestKey,
         true,
         {"First", "Second", "Third"}},
        {"subkey is a key of its own", "malformed.reg", kEverestKey + "\\Child", true, {"InChild"}},
        {"key without values", "empty-key.reg", kEverestKey, true, {}},
        {"no header line", "no-header.reg", kEverestKey, false, {}},
        {"empty file", "empty.reg", kEverestKey, false, {}},
    };
    for (const KeyCase& row : cases) {
        CAPTURE(row.description);
        const std::vector<HiveKey> keys = ParseFixture(row.fixture);
        const HiveKey* key = FindHiveKey(keys, row.keyPath);
        CHECK((key != nullptr) == row.keyExists);
        std::vector<std::string> foundNames;
        if (key != nullptr) {
            for (const HiveValue& value : key->values) {
                foundNames.push_back(value.name);
            }
        }
        CHECK(foundNames == row.names);
    }
}

TEST_CASE("no key opens without a readable file") {
    const std::pair<std::string, std::string> cases[] = {
        {"missing file", kHiveData + "absent.reg"},
        {"directory", kHiveData},
        {"no path", ""},
    };
    for (const auto& [description, path] : cases) {
        CAPTURE(description);
        RegistryReader key(std::make_unique<HiveFileRegistry>(path));
        std::vector<std::string> names;
        OpenSensorSource(key, names);

        CHECK(!key.IsKeyOpen());
        CHECK(names.empty());
    }
}

TEST_CASE("a replaced file is read again") {
    const TemporaryDirectory dir;
    const std::filesystem::path hive = dir.path() / "HKEY_CURRENT_USER.reg";
    REQUIRE(ReplaceHive(hive, "40"));
    RegistryReader key(std::make_unique<HiveFileRegistry>(hive));
    std::vector<std::string> names;
    OpenSensorSource(key, names);
    CHECK(names == std::vector<std::string>{"Value.TCPU"});
    const auto line = [&key] { return FormatSensorLine(key, "Value.TCPU", true, ' '); };
    CHECK(line() == "TCPU      40");

    // Same size and, likely, the same modification time: only the inode tells them apart.
    REQUIRE(ReplaceHive(hive, "41"));
    CHECK(line() == "TCPU      41");
    REQUIRE(ReplaceHive(hive, "100"));
    CHECK(line() == "TCPU     100");

    const ValueQuery sizeBefore = key.QueryValueSize("Value.TCPU");
    REQUIRE(sizeBefore.status == RegistryStatus::Ok);
    REQUIRE(ReplaceHive(hive, "1000"));
    std::vector<std::uint8_t> buffer(sizeBefore.size);
    // The read that follows a size query sees the file that query saw, whole.
    const ValueQuery read = key.ReadValue("Value.TCPU", buffer);
    CHECK(read.status == RegistryStatus::Ok);
    CHECK(read.size == sizeBefore.size);
    CHECK(AsText(buffer) == Sz("100"));
    CHECK(line() == "TCPU    1000");

    std::filesystem::remove(hive);
    CHECK(key.QueryValueSize("Value.TCPU").status == RegistryStatus::NotFound);
    CHECK(line() == "TCPU        ");

    REQUIRE(ReplaceHive(hive, "42"));
    CHECK(line() == "TCPU      42");
}

TEST_CASE("the hive's default path follows the XDG variables") {
    const PathCase cases[] = {
        {"XDG_CONFIG_HOME set", "/tmp/config", "/home/ann",
         "/tmp/config/corvatine/HKEY_CURRENT_USER.reg"},
        {"XDG_CONFIG_HOME empty", "", "/home/ann",
         "/home/ann/.config/corvatine/HKEY_CURRENT_USER.reg"},
        {"XDG_CONFIG_HOME unset", std::nullopt, "/home/ann",
         "/home/ann/.config/corvatine/HKEY_CURRENT_USER.reg"},
        {"neither set", std::nullopt, std::nullopt, ""},
    };
    for (const PathCase& row : cases) {
        CAPTURE(row.description);
        const SavedVariable configHome("XDG_CONFIG_HOME");
        const SavedVariable home("HOME");
        configHome.Set(row.configHome);
        home.Set(row.home);

        CHECK(DefaultHivePath().string() == row.path);
    }
}

TEST_CASE("the current user's registry reads the default hive") {
    const TemporaryDirectory dir;
    std::filesystem::create_directory(dir.path() / "corvatine");
    REQUIRE(ReplaceHive(dir.path() / "corvatine" / "HKEY_CURRENT_USER.reg", "40"));
    const SavedVariable configHome("XDG_CONFIG_HOME");
    configHome.Set(dir.path().string());

    RegistryReader key(MakeCurrentUserRegistry());
    std::vector<std::string> names;
    OpenSensorSource(key, names);

    CHECK(names == std::vector<std::string>{"Value.TCPU"});
    CHECK(FormatSensorLine(key, "Value.TCPU", false, ' ') == "          40");
}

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
        const auto& descriptionShown = description;
        CAPTURE(descriptionShown);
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

TEST_CASE("a file is read as regedit imports it") {
    struct Row {
        std::string description;
        std::string file;
        std::string keyPath;
        bool keyExists;
        /// The key's values in order, each with its data.
        std::vector<std::pair<std::string, std::string>> values;
    };
    const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n";
    const std::string key = "[HKEY_CURRENT_USER\\" + kEverestKey + "]\r\n";
    const std::string keyDeletion = "[-HKEY_CURRENT_USER\\" + kEverestKey + "]\r\n";
    const std::string child = "[HKEY_CURRENT_USER\\" + kEverestKey + "\\Child]\r\n";
    const std::string a = "\"Value.A\"=\"1\"\r\n";
    const std::string b = "\"Value.B\"=\"2\"\r\n";
    const Row rows[] = {
        {"comment after a string",
         header + key + "\"Value.A\"=\"1\" ;note\r\n",
         kEverestKey,
         true,
         {{"Value.A", Sz("1")}}},
        {"comment right after a string",
         header + key + "\"Value.A\"=\"1\";note\r\n",
         kEverestKey,
         true,
         {{"Value.A", Sz("1")}}},
        {"comment after a dword",
         header + key + "\"Value.D\"=dword:0000002a ;note\r\n",
         kEverestKey,
         true,
         {{"Value.D", "\x2a\0\0\0"s}}},
        {"comment after hex data",
         header + key + "\"Value.H\"=hex:01,02 ;note\r\n",
         kEverestKey,
         true,
         {{"Value.H", "\x01\x02"}}},
        {"a # is no comment",
         header + key + "\"Value.A\"=\"1\" #note\r\n" + b,
         kEverestKey,
         true,
         {{"Value.B", Sz("2")}}},
        {"value deleted",
         header + key + a + b + "\"Value.A\"=-\r\n",
         kEverestKey,
         true,
         {{"Value.B", Sz("2")}}},
        {"value deleted, with a comment",
         header + key + a + "\"Value.A\"=- ;gone\r\n",
         kEverestKey,
         true,
         {}},
        {"value deleted in another case",
         header + key + a + "\"VALUE.a\"=-\r\n",
         kEverestKey,
         true,
         {}},
        {"value set again after its deletion comes last",
         header + key + a + b + "\"Value.A\"=-\r\n\"Value.A\"=\"3\"\r\n",
         kEverestKey,
         true,
         {{"Value.B", Sz("2")}, {"Value.A", Sz("3")}}},
        {"default value deleted",
         header + key + "@=\"x\"\r\n" + a + "@=-\r\n",
         kEverestKey,
         true,
         {{"Value.A", Sz("1")}}},
        {"key deleted", header + key + a + keyDeletion, kEverestKey, false, {}},
        {"key deleted with its subkeys",
         header + child + a + keyDeletion,
         kEverestKey + "\\Child",
         false,
         {}},
        {"key deleted in another case",
         header + key + a + "[-hkey_current_user\\SOFTWARE\\lavalys\\everest\\SENSORVALUES]\r\n",
         kEverestKey,
         false,
         {}},
        {"a key deleted leaves one whose name it begins",
         header + key + a + "[-HKEY_CURRENT_USER\\" +
             kEverestKey.substr(0, kEverestKey.size() - 1) + "]\r\n",
         kEverestKey,
         true,
         {{"Value.A", Sz("1")}}},
        {"values after a key deletion go nowhere",
         header + key + a + keyDeletion + b,
         kEverestKey,
         false,
         {}},
        {"key made again after its deletion",
         header + key + a + keyDeletion + key + b,
         kEverestKey,
         true,
         {{"Value.B", Sz("2")}}},
        {"a blank before the minus deletes nothing",
         header + key + a + "[ -HKEY_CURRENT_USER\\" + kEverestKey + "]\r\n",
         kEverestKey,
         true,
         {{"Value.A", Sz("1")}}},
        {"bare CR line ends",
         "Windows Registry Editor Version 5.00\r\r[HKEY_CURRENT_USER\\" + kEverestKey +
             "]\r\"Value.A\"=\"1\"\r\"Value.B\"=\"2\"",
         kEverestKey,
         true,
         {{"Value.A", Sz("1")}, {"Value.B", Sz("2")}}},
        {"bare LF line ends",
         "REGEDIT4\n\n[HKEY_CURRENT_USER\\" + kEverestKey + "]\n" + a,
         kEverestKey,
         true,
         {{"Value.A", Sz("1")}}},
        {"names folded by Unicode case",
         header + key + "\"Value.\xC3\x84\"=\"1\"\r\n\"Value.\xC3\xA4\"=\"2\"\r\n",
         kEverestKey,
         true,
         {{"Value.\xC3\x84", Sz("2")}}},
        {"key paths folded by Unicode case",
         header + "[HKEY_CURRENT_USER\\Software\\\xC3\x84pfel]\r\n" + a,
         "software\\\xC3\xA4PFEL",
         true,
         {{"Value.A", Sz("1")}}},
        {"bytes that are no UTF-8 stay apart",
         header + key + "\"Value.\xC4\"=\"1\"\r\n\"Value.\xE4\"=\"2\"\r\n",
         kEverestKey,
         true,
         {{"Value.\xC4", Sz("1")}, {"Value.\xE4", Sz("2")}}},
        {"key line ending in a backslash",
         header + "[HKEY_CURRENT_USER\\" + kEverestKey + "\\]\r\n" + a,
         kEverestKey,
         true,
         {{"Value.A", Sz("1")}}},
        {"key line ending in two backslashes",
         header + "[HKEY_CURRENT_USER\\" + kEverestKey + "\\\\]\r\n" + a,
         kEverestKey,
         true,
         {{"Value.A", Sz("1")}}},
        {"hex continuation followed by a comment",
         header + key + "\"Value.H\"=hex:01,\\ ;note\r\n  02\r\n",
         kEverestKey,
         true,
         {{"Value.H", "\x01\x02"}}},
        {"hex continuation over a comment line and a blank one",
         header + key + "\"Value.H\"=hex:01,\\\r\n; note\r\n\r\n  02,\\;more\r\n  03\r\n",
         kEverestKey,
         true,
         {{"Value.H", "\x01\x02\x03"}}},
        {"hex continuation on a line that is not indented",
         header + key + "\"Value.H\"=hex:01,\\\r\n02\r\n",
         kEverestKey,
         true,
         {{"Value.H", "\x01\x02"}}},
        {"hex continuation ended by the file",
         header + key + "\"Value.H\"=hex:01,\\",
         kEverestKey,
         true,
         {{"Value.H", "\x01"}}},
        {"hex continuation onto a value line takes up that line",
         header + key + "\"Value.H\"=hex:01,\\\r\n" + a + b,
         kEverestKey,
         true,
         {{"Value.B", Sz("2")}}},
        {"backslash without a comma before it",
         header + key + "\"Value.H\"=hex:01\\\r\n" + a,
         kEverestKey,
         true,
         {{"Value.A", Sz("1")}}},
        {"a # after a continuation is no comment",
         header + key + "\"Value.H\"=hex:01,\\#note\r\n  02\r\n" + a,
         kEverestKey,
         true,
         {{"Value.A", Sz("1")}}},
    };
    for (const Row& row : rows) {
        CAPTURE(row.description);
        const std::vector<HiveKey> keys = ParseHiveFile(row.file);
        const HiveKey* found = FindHiveKey(keys, row.keyPath);
        CHECK((found != nullptr) == row.keyExists);
        if (found == nullptr || !row.keyExists) {
            continue;
        }
        std::vector<std::pair<std::string, std::string>> values;
        for (const HiveValue& value : found->values) {
            values.emplace_back(value.name, AsText(value.data));
            CHECK(FindHiveValue(*found, value.name) == &value);
        }
        CHECK(values == row.values);
    }
}

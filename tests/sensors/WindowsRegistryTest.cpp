#include "sensors/WindowsRegistry.h"
#include "sensors/SensorFeed.h"

#include <doctest/doctest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace corvatine;

namespace {

/// Every allocation of the test program, counted, so that a test can see a tick make none.
std::atomic<long> gAllocations{0};

} // namespace

void* operator new(std::size_t size) {
    ++gAllocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

std::wstring Wide(std::string_view utf8) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    return wide;
}

std::string Utf8(std::wstring_view wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                        nullptr, nullptr);
    return utf8;
}

std::string UniqueKeyPath() {
    std::random_device seed;
    return "Software\\Corvatine-test-" + std::to_string(seed()) + std::to_string(seed());
}

/// A key of the current user made for one test, deleted with its values when it goes.
class ThrowAwayKey {
public:
    ThrowAwayKey() : path_(UniqueKeyPath()) {
        REQUIRE(RegCreateKeyExW(HKEY_CURRENT_USER, Wide(path_).c_str(), 0, nullptr,
                                REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key_,
                                nullptr) == ERROR_SUCCESS);
    }
    ~ThrowAwayKey() {
        RegCloseKey(key_);
        RegDeleteKeyW(HKEY_CURRENT_USER, Wide(path_).c_str());
    }
    ThrowAwayKey(const ThrowAwayKey&) = delete;
    ThrowAwayKey& operator=(const ThrowAwayKey&) = delete;

    const std::string& path() const { return path_; }

    void Set(std::string_view name, DWORD type, const void* data, DWORD size) {
        REQUIRE(RegSetValueExW(key_, Wide(name).c_str(), 0, type, static_cast<const BYTE*>(data),
                               size) == ERROR_SUCCESS);
    }
    /// Stored as the wide calls store strings: UTF-16 with the terminating zero.
    void SetString(std::string_view name, DWORD type, std::string_view utf8) {
        const std::wstring text = Wide(utf8);
        Set(name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    /// A value whose name is any UTF-16 units, even ones no UTF-8 text stands for.
    void SetWideName(std::wstring_view name, std::string_view utf8) {
        const std::wstring text = Wide(utf8);
        REQUIRE(RegSetValueExW(key_, std::wstring(name).c_str(), 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(text.c_str()),
                               static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) ==
                ERROR_SUCCESS);
    }
    void Remove(std::string_view name) {
        REQUIRE(RegDeleteValueW(key_, Wide(name).c_str()) == ERROR_SUCCESS);
    }

    /// The value names in the order the registry itself enumerates them.
    std::vector<std::string> EnumeratedNames() const {
        std::vector<std::string> names;
        std::wstring name(16384, L'\0');
        for (DWORD index = 0;; ++index) {
            DWORD length = static_cast<DWORD>(name.size());
            if (RegEnumValueW(key_, index, name.data(), &length, nullptr, nullptr, nullptr,
                              nullptr) != ERROR_SUCCESS) {
                return names;
            }
            names.push_back(Utf8(std::wstring_view(name.data(), length)));
        }
    }

private:
    std::string path_;
    HKEY key_ = nullptr;
};

/// The real registry, with another program lengthening one string value after every size
/// query.
class GrowingAfterSizeQuery final : public RegistryBackend {
public:
    GrowingAfterSizeQuery(ThrowAwayKey& key, std::string name, std::string text)
        : key_(key), name_(std::move(name)), text_(std::move(text)) {}

    bool OpenKey(const std::string& path, RegistryAccess access) override {
        return registry_.OpenKey(path, access);
    }
    std::vector<std::string> ValueNames() override { return registry_.ValueNames(); }
    ValueQuery QueryValueSize(const std::string& name) override {
        const ValueQuery query = registry_.QueryValueSize(name);
        if (name == name_) {
            text_ += "Ω";
            key_.SetString(name_, REG_SZ, text_);
        }
        return query;
    }
    ValueQuery ReadValue(const std::string& name, std::span<std::uint8_t> buffer) override {
        return registry_.ReadValue(name, buffer);
    }
    void CloseKey() override { registry_.CloseKey(); }

private:
    WindowsRegistry registry_;
    ThrowAwayKey& key_;
    std::string name_;
    std::string text_;
};

/// A key holding each kind of value a sensor line meets.
void FillSensorValues(ThrowAwayKey& key) {
    key.SetString("", REG_SZ, "default");
    key.SetString("Value.TCPU", REG_SZ, "41 °C");
    key.SetString("Value.TEMP", REG_EXPAND_SZ, "%TEMP%");
    const DWORD rpm = 1875;
    key.Set("Value.FCPU", REG_DWORD, &rpm, sizeof rpm);
    key.Set("Value.Bytes", REG_BINARY, "40", 2);
    key.Set("Value.Multi", REG_MULTI_SZ, L"40\0\0", 4 * sizeof(wchar_t));
    key.SetString("Value.Empty", REG_SZ, "");
    key.Set("Value.NoData", REG_SZ, nullptr, 0);
    key.SetString("Value.XΩ", REG_SZ, "5 Ω 温");
    key.SetString("Value.Face", REG_SZ, "\xF0\x9F\x98\x80");
    key.SetString("Label.TCPU", REG_SZ, "CPU");
    key.SetString("Value.Gone", REG_SZ, "soon");
}

struct LineCase {
    std::string name;
    bool fullString;
    char filler;
    std::string line;
};

struct ErrorCase {
    std::string name;
    std::string message;
};

} // namespace

TEST_CASE("the real registry lists each value once, with its whole name") {
    ThrowAwayKey key;
    FillSensorValues(key);
    RegistryReader reader(std::make_unique<WindowsRegistry>());
    REQUIRE(reader.OpenKeyReadOnly(key.path()));

    const std::vector<std::string> names = reader.ValueNames();

    std::vector<std::string> sorted = names;
    std::ranges::sort(sorted);
    CHECK(sorted == std::vector<std::string>{"", "Label.TCPU", "Value.Bytes", "Value.Empty",
                                             "Value.FCPU", "Value.Face", "Value.Gone",
                                             "Value.Multi", "Value.NoData", "Value.TCPU",
                                             "Value.TEMP", "Value.XΩ"});
    CHECK(names == key.EnumeratedNames());
}

TEST_CASE("real registry values become display lines") {
    ThrowAwayKey key;
    FillSensorValues(key);
    RegistryReader reader(std::make_unique<WindowsRegistry>());
    REQUIRE(reader.OpenKeyReadOnly(key.path()));
    // Gone since it was written, as a value removed after the names were listed.
    key.Remove("Value.Gone");

    const LineCase cases[] = {
        {"Value.TCPU", true, ' ', "TCPU   41 °C"},
        {"Value.TCPU", false, '[', "[[[[[[[41 °C"},
        {"Value.TEMP", true, ' ', "TEMP  %TEMP%"},
        {"Value.Empty", true, ' ', "Empty       "},
        {"Value.NoData", true, ' ', "NoData      "},
        {"Value.XΩ", true, ' ', "XΩ     5 Ω 温"},
        {"Value.XΩ", false, ' ', "       5 Ω 温"},
        {"Value.Face", true, ' ', "Face       \xF0\x9F\x98\x80"},
        {"Value.Gone", true, ' ', "Gone        "},
        {"Value.Never", true, ' ', "Never       "},
    };
    for (const LineCase& row : cases) {
        CAPTURE(row.name);
        CHECK(FormatSensorLine(reader, row.name, row.fullString, row.filler) == row.line);
    }
}

TEST_CASE("real registry values that are no strings raise their errors") {
    ThrowAwayKey key;
    FillSensorValues(key);
    RegistryReader reader(std::make_unique<GrowingAfterSizeQuery>(key, "Value.TCPU", "41 °C"));
    REQUIRE(reader.OpenKeyReadOnly(key.path()));

    const ErrorCase cases[] = {
        {"Value.FCPU", "Invalid data type for 'Value.FCPU'"},
        {"Value.Bytes", "Invalid data type for 'Value.Bytes'"},
        {"Value.Multi", "Invalid data type for 'Value.Multi'"},
        {"Value.TCPU", "Failed to get data for 'Value.TCPU'"},
    };
    for (const ErrorCase& row : cases) {
        CAPTURE(row.name);
        CHECK_THROWS_WITH_AS(FormatSensorLine(reader, row.name, true, ' '), row.message.c_str(),
                             SensorError);
    }
}

TEST_CASE("each access level opens the real key and reads its values") {
    ThrowAwayKey key;
    FillSensorValues(key);
    for (const RegistryAccess access : {RegistryAccess::FullRead, RegistryAccess::QueryAndEnumerate,
                                        RegistryAccess::QueryValues}) {
        CAPTURE(static_cast<int>(access));
        WindowsRegistry registry;
        REQUIRE(registry.OpenKey(key.path(), access));
        const ValueQuery size = registry.QueryValueSize("Value.XΩ");
        REQUIRE(size.status == RegistryStatus::Ok);
        std::vector<std::uint8_t> buffer(size.size);
        const ValueQuery read = registry.ReadValue("Value.XΩ", buffer);
        CHECK(read.status == RegistryStatus::Ok);
        CHECK(read.type == RegistryType::String);
        CHECK(std::string(buffer.begin(), buffer.end()) == std::string("5 Ω 温") + '\0');
    }
}

TEST_CASE("a name with a lone surrogate is listed as one that reads back") {
    ThrowAwayKey key;
    // Both halves alone, and a whole pair beside them, which stays an ordinary character.
    key.SetWideName(L"Value.H\xD83Dx", "high");
    key.SetWideName(L"Value.L\xDE00x", "low");
    key.SetWideName(L"Value.P\xD83D\xDE00", "pair");
    RegistryReader reader(std::make_unique<WindowsRegistry>());
    REQUIRE(reader.OpenKeyReadOnly(key.path()));

    std::vector<std::string> names = reader.ValueNames();
    std::ranges::sort(names);
    const std::vector<std::string> expected = {"Value.H\xED\xA0\xBDx", "Value.L\xED\xB8\x80x",
                                               "Value.P\xF0\x9F\x98\x80"};
    CHECK(names == expected);
    // The line rule counts each byte of a sequence no well-formed UTF-8 holds as a character.
    const LineCase cases[] = {
        {expected[0], true, ' ', "H\xED\xA0\xBDx   high"},
        {expected[1], true, ' ', "L\xED\xB8\x80x    low"},
        {expected[2], true, ' ', "P\xF0\x9F\x98\x80      pair"},
    };
    for (const LineCase& row : cases) {
        CAPTURE(row.name);
        CHECK(FormatSensorLine(reader, row.name, row.fullString, row.filler) == row.line);
    }
}

TEST_CASE("a missing real key opens with no names") {
    RegistryReader reader(std::make_unique<WindowsRegistry>());
    CHECK(!reader.OpenKeyReadOnly(UniqueKeyPath()));
    CHECK(reader.ValueNames().empty());
}

TEST_CASE("one read serves a value of any length, and a tick's reads allocate nothing") {
    ThrowAwayKey key;
    std::vector<std::string> texts;
    for (const std::size_t length : {5, 300, 0, 4000, 1, 127, 128, 129}) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            text += i % 7 == 0 ? "Ω" : "x";
        }
        texts.push_back(text);
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        names.push_back("Value.R" + std::to_string(i));
        key.SetString(names.back(), REG_SZ, texts[i]);
    }
    WindowsRegistry registry;
    REQUIRE(registry.OpenKey(key.path(), RegistryAccess::FullRead));
    std::string data;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            CAPTURE(names[i]);
            const ValueQuery read = registry.ReadString(names[i], data);
            CHECK(read.status == RegistryStatus::Ok);
            CHECK(read.type == RegistryType::String);
            CHECK(data == texts[i]);
        }
    }
    // Rewritten longer between two reads: the next read has it whole.
    key.SetString(names[0], REG_SZ, texts[3] + "!");
    CHECK(registry.ReadString(names[0], data).status == RegistryStatus::Ok);
    CHECK(data == texts[3] + "!");

    key.SetString("Value.TCPU", REG_SZ, "41 °C");
    key.SetString("Value.FCPU", REG_SZ, "1875 RPM");
    RegistryReader reader(std::make_unique<WindowsRegistry>());
    REQUIRE(reader.OpenKeyReadOnly(key.path()));
    const std::vector<std::string> shown{"Value.TCPU", "Value.FCPU"};
    std::string line;
    for (const std::string& name : shown) {
        FormatSensorLineInto(reader, name, true, ' ', line);
    }
    const long before = gAllocations;
    for (int tick = 0; tick < 3; ++tick) {
        for (const std::string& name : shown) {
            FormatSensorLineInto(reader, name, true, ' ', line);
        }
    }
    CHECK(gAllocations - before == 0);
    CHECK(line == "FCPU1875 RPM");
}

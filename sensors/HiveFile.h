#pragma once

#include "sensors/Registry.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvatine {

/// One value as the registry holds it. String types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ)
/// hold UTF-8 with their terminating zero bytes, as every registry backend hands them on.
struct HiveValue {
    std::string name;
    RegistryType type = RegistryType::None;
    std::vector<std::uint8_t> data;
};

struct HiveKey {
    /// Path below HKEY_CURRENT_USER, as the file spells it.
    std::string path;
    std::vector<HiveValue> values;
};

/// Reads the keys below HKEY_CURRENT_USER from a registry export file (the format regedit
/// writes: "Windows Registry Editor Version 5.00" or "REGEDIT4"), given as its raw bytes in
/// UTF-8 or in UTF-16LE with a byte-order mark. Lines that do not parse are skipped; a file
/// without the header line gives no keys.
std::vector<HiveKey> ParseHiveFile(std::string_view fileBytes);

/// Key paths and value names match without regard to ASCII case, as in the registry.
const HiveKey* FindHiveKey(const std::vector<HiveKey>& keys, std::string_view path);
const HiveValue* FindHiveValue(const HiveKey& key, std::string_view name);

/// $XDG_CONFIG_HOME/corvatine/HKEY_CURRENT_USER.reg, falling back to $HOME/.config; empty
/// when neither variable is set.
std::filesystem::path DefaultHivePath();

/// The current user's registry kept as an export file that another program replaces
/// whenever its readings change. Every query looks at the file first and parses it again
/// only when it is a different file or has changed.
class HiveFileRegistry final : public RegistryBackend {
public:
    explicit HiveFileRegistry(std::filesystem::path file);

    bool OpenKey(const std::string& path, RegistryAccess access) override;
    std::vector<std::string> ValueNames() override;
    ValueQuery QueryValueSize(const std::string& name) override;
    ValueQuery ReadValue(const std::string& name, std::span<std::uint8_t> buffer) override;
    void CloseKey() override;

private:
    struct FileStamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanoseconds = 0;
        std::int64_t changedSeconds = 0;
        std::int64_t changedNanoseconds = 0;
        bool operator==(const FileStamp&) const = default;
    };

    void ReloadIfChanged();
    void Forget();
    const HiveKey* OpenKeyOfFile();
    const HiveValue* FindOpenValue(const std::string& name);

    std::filesystem::path file_;
    std::optional<FileStamp> loadedStamp_;
    std::vector<HiveKey> keys_;
    std::optional<std::string> openKeyPath_;
    /// The value whose size was asked for last, when nothing else was asked since.
    std::optional<std::string> sizedName_;
};

} // namespace corvatine

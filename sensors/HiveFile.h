#pragma once

#include "sensors/HiveParser.h"
#include "sensors/Registry.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvatine {

/// A hive file larger than this is not read at all: a real feed of a few hundred readings
/// takes some kilobytes, and reading an unbounded file would exhaust memory.
inline constexpr std::int64_t kMaxHiveFileBytes = 16 * 1024 * 1024;

/// $XDG_CONFIG_HOME/corvatine/HKEY_CURRENT_USER.reg, falling back to $HOME/.config; empty
/// when neither variable is set.
std::filesystem::path DefaultHivePath();

/// The current user's registry kept as an export file that another program replaces
/// whenever its readings change. The file is looked at when a key is opened or its names
/// listed, and when the queries start over from an earlier listed name, which is how a
/// display tick begins its walk; it is parsed again only when it is a different file or
/// has changed. So one tick sees one file, and looks at it once. Anything but a regular
/// file of at most kMaxHiveFileBytes counts as no file.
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
    /// Reloads when name stands at or before the listed name asked for last.
    void ReloadIfWalkRestarts(const std::string& name);
    std::optional<std::size_t> ListedPosition(const std::string& name) const;
    void Load(std::vector<HiveKey> keys, std::optional<FileStamp> stamp);
    const HiveValue* FindOpenValue(const std::string& name) const;

    std::filesystem::path file_;
    std::optional<FileStamp> loadedStamp_;
    std::vector<HiveKey> keys_;
    std::optional<std::string> openKeyPath_;
    const HiveKey* openKey_ = nullptr;
    /// The names as last listed, and where each stood.
    std::vector<std::string> listedNames_;
    std::unordered_map<std::string, std::size_t, FoldedNameHash, FoldedNameEqual> listed_;
    /// The listed position of the name asked for last, when it was listed.
    std::optional<std::size_t> lastListedAsked_;
    /// The value whose size was asked for last, when nothing else was asked since.
    std::optional<std::string> sizedName_;
    /// What that size query found, valid while sizedName_ is set: nothing reloads between.
    const HiveValue* sizedValue_ = nullptr;
};

} // namespace corvatine

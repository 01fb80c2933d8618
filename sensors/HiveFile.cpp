#include "sensors/HiveFile.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <sys/stat.h>

#include "platform/RegularFile.h"

namespace corvatine {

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
    // The stamp kept is that of the file actually read, which may already be a newer one,
    // and the open cannot wait should a pipe have taken the file's place.
    const platform::OpenedFile opened = platform::OpenRegularFile(file_);
    if (opened.outcome != platform::OpenOutcome::Opened) {
        Load({}, std::nullopt);
        return;
    }
    const platform::FileBytes read = platform::ReadOpenFileWithin(
        opened.descriptor.get(), opened.status, static_cast<std::uintmax_t>(kMaxHiveFileBytes));
    switch (read.outcome) {
    case platform::ReadOutcome::Read:
        Load(ParseHiveFile(read.bytes), stampOf(opened.status));
        return;
    case platform::ReadOutcome::TooLarge:
        Load({}, stampOf(opened.status));
        return;
    case platform::ReadOutcome::Missing:
    case platform::ReadOutcome::Refused:
        break;
    }
    Load({}, std::nullopt);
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

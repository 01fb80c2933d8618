#pragma once

#include "sensors/ReadingsCatalog.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvatine {

/// Value types, numbered like the Windows REG_* constants so that any type a
/// registry or an export file names can be carried through.
enum class RegistryType : std::uint32_t {
    None = 0,
    String = 1,
    ExpandString = 2,
    Binary = 3,
    Dword = 4,
    DwordBigEndian = 5,
    Link = 6,
    MultiString = 7,
    ResourceList = 8,
    FullResourceDescriptor = 9,
    ResourceRequirementsList = 10,
    Qword = 11,
};

/// Rights asked for when opening a key read-only; some keys grant only the narrower ones.
enum class RegistryAccess {
    FullRead,
    QueryAndEnumerate,
    QueryValues,
};

enum class RegistryStatus {
    Ok,
    NotFound,
    /// The data is longer than the buffer given.
    MoreData,
    /// No key is open, or the registry refused the call.
    Failed,
};

/// Outcome of a value query. On Ok, size is the data's length in bytes (written, for a read);
/// on MoreData, the length a buffer needs.
struct ValueQuery {
    RegistryStatus status = RegistryStatus::Failed;
    RegistryType type = RegistryType::None;
    std::size_t size = 0;
};

/// One key of the current user's registry at a time. Names, paths and string data are UTF-8.
class RegistryBackend {
public:
    virtual ~RegistryBackend() = default;

    /// Opens a key below HKEY_CURRENT_USER, replacing any key open before.
    virtual bool OpenKey(const std::string& path, RegistryAccess access) = 0;
    /// Names of the open key's values in the registry's order; the unnamed default value is "".
    virtual std::vector<std::string> ValueNames() = 0;
    /// Type and size of a value, without its data.
    virtual ValueQuery QueryValueSize(const std::string& name) = 0;
    /// Copies a value's data into buffer; MoreData when it does not fit.
    virtual ValueQuery ReadValue(const std::string& name, std::span<std::uint8_t> buffer) = 0;
    /// Reads a value's data into `data`, reusing its room: for a string type its text up to
    /// the first zero, in UTF-8. MoreData when it changed while it was read; NotFound too when
    /// its size cannot be had. This one asks for
    /// the size, then reads; a backend that can read in one call does so.
    virtual ValueQuery ReadString(const std::string& name, std::string& data);
    /// Whether the reading that `valueName` holds had its hardware's alarm set when it was
    /// last read: a source of readings with alarms says so beside the reading's text.
    virtual bool Alarmed(const std::string& valueName) {
        static_cast<void>(valueName);
        return false;
    }
    /// Whether the values listed may change while the key stays open (a source that comes
    /// and goes), so that a reader lists them again now and then.
    virtual bool ListingMayChange() const { return false; }
    /// What the source found wrong while it started and the user should see once, one
    /// message each (a sensors configuration's errors).
    virtual std::vector<std::string> StartNotices() const { return {}; }
    /// Everything the source offers beside what the key shows, where it offers more than
    /// the key's values; null: the key's values are all there is.
    virtual ReadingsCatalog* Catalog() { return nullptr; }
    virtual void CloseKey() = 0;
};

/// The current user's registry of this platform: the real one on Windows. Elsewhere the hive
/// file when it exists, or else this machine's live readings; `liveShow`, the [SENSORS]
/// show value of the settings, names the ones listed ("TCPU,FCPU"), and when it is missing
/// all of them are, in their default order.
std::unique_ptr<RegistryBackend>
MakeCurrentUserRegistry(const std::optional<std::string>& liveShow = std::nullopt);

class HardwareMonitor;

/// MakeCurrentUserRegistry in two steps. The first, on construction, starts what must start
/// where no other thread uses the process's locale: libsensors sets it while it reads its
/// configuration. The second, Open, lists and reads, and may run on any thread.
class CurrentUserRegistryOpening {
public:
    CurrentUserRegistryOpening();
    std::unique_ptr<RegistryBackend> Open(const std::optional<std::string>& liveShow);

private:
    std::shared_ptr<HardwareMonitor> monitor_;
    std::vector<std::string> startNotices_;
    bool fromHiveFile_ = false;
};

/// Reads one key of the current user's registry; the key is closed when the reader goes.
class RegistryReader {
public:
    explicit RegistryReader(std::unique_ptr<RegistryBackend> backend);
    ~RegistryReader();
    RegistryReader(const RegistryReader&) = delete;
    RegistryReader& operator=(const RegistryReader&) = delete;

    /// Opens the key with the widest read-only rights the registry grants.
    bool OpenKeyReadOnly(const std::string& path);
    bool IsKeyOpen() const { return keyOpen_; }
    /// Empty when no key is open.
    std::vector<std::string> ValueNames();
    ValueQuery QueryValueSize(const std::string& name);
    ValueQuery ReadValue(const std::string& name, std::span<std::uint8_t> buffer);
    /// Reads a value into a buffer kept between reads; on Ok, Data() holds it until the next.
    ValueQuery ReadString(const std::string& name);
    std::string_view Data() const { return data_; }
    bool Alarmed(const std::string& valueName) { return keyOpen_ && backend_->Alarmed(valueName); }
    bool ListingMayChange() const { return keyOpen_ && backend_->ListingMayChange(); }
    std::vector<std::string> StartNotices() const { return backend_->StartNotices(); }
    ReadingsCatalog* Catalog() { return backend_->Catalog(); }
    void CloseKey();

private:
    std::unique_ptr<RegistryBackend> backend_;
    std::string data_;
    bool keyOpen_ = false;
};

} // namespace corvatine

#pragma once

#include "sensors/HiveNames.h"
#include "sensors/Registry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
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
    /// Where each name stands in values, so that a key with thousands of values is searched
    /// in constant time.
    std::unordered_map<std::string, std::size_t, FoldedNameHash, FoldedNameEqual> positions;
};

/// Reads the keys below HKEY_CURRENT_USER from a registry export file (the format regedit
/// writes: "Windows Registry Editor Version 5.00" or "REGEDIT4"), given as its raw bytes:
/// UTF-16LE with a byte-order mark, UTF-8, or, for a REGEDIT4 file without a byte-order
/// mark, the Windows-1252 code page that such files are written in. It is read as regedit
/// imports it: lines end with CR LF, LF or CR alone; a comment (";...") may follow a value;
/// `"name"=-` deletes a value and `[-HKEY_CURRENT_USER\path]` a key with its subkeys; hex
/// data may go on over the lines after it. Lines that do not parse are skipped; a file
/// without the header line gives no keys.
std::vector<HiveKey> ParseHiveFile(std::string_view fileBytes);

/// Key paths and value names match as in the registry (see FoldedNameEqual).
const HiveKey* FindHiveKey(const std::vector<HiveKey>& keys, std::string_view path);
const HiveValue* FindHiveValue(const HiveKey& key, std::string_view name);

} // namespace corvatine

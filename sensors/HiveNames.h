#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvatine {

/// Hashes and compares names as the registry matches them: each UTF-8 character by its simple
/// uppercase mapping (Value.ä and Value.Ä are one name); a byte that is no UTF-8 by itself.
struct FoldedNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const;
};
struct FoldedNameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

/// Whether two key paths or value names are one name to the registry.
bool EqualsAsRegistryNames(std::string_view a, std::string_view b);

/// A key path as a string that sorts and matches as the registry matches paths: each folded
/// character in four bytes, so that a key's subkeys follow it, between its path with "\" and
/// its path with "]" (the character after the backslash) appended.
std::string FoldedPath(std::string_view path);

} // namespace corvatine

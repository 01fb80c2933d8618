#include "unicode/Uppercase.h"

#include "unicode/UppercaseTable.h"

#include <algorithm>

namespace corvatine {

char32_t SimpleUppercase(char32_t character) {
    if (character < 0x80) {
        return character >= U'a' && character <= U'z' ? character - U'a' + U'A' : character;
    }
    using uppercase_table::kMappings;
    const auto found = std::lower_bound(
        kMappings.begin(), kMappings.end(), character,
        [](const uppercase_table::Mapping& mapping, char32_t c) { return mapping.from < c; });
    return found != kMappings.end() && found->from == character ? found->to : character;
}

} // namespace corvatine

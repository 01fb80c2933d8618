#include "shared/ScreenLine.h"

#include <algorithm>

#include "unicode/Utf8.h"

namespace corvatine {

namespace {

/// Characters a text layout would act on instead of drawing: C0 and C1 controls, DEL, and
/// the Unicode line and paragraph separators.
bool BreaksTheLine(char32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) || codePoint == 0x2028 ||
           codePoint == 0x2029;
}

constexpr char32_t kReplacementCharacter = 0xFFFD;

} // namespace

std::string TextModeLine(std::string line) {
    std::replace(line.begin(), line.end(), '[', ' ');
    return line;
}

std::u32string ScreenLineCharacters(std::string_view line) {
    std::u32string shown;
    shown.reserve(std::min<std::size_t>(line.size(), kMaxScreenLineCharacters));
    std::size_t at = 0;
    for (int characters = 0; characters < kMaxScreenLineCharacters && at < line.size();
         ++characters) {
        const Utf8Sequence decoded = DecodeUtf8(line, at);
        if (decoded.length == 0) {
            shown.push_back(kReplacementCharacter);
            ++at;
            continue;
        }
        at += decoded.length;
        shown.push_back(BreaksTheLine(decoded.codePoint) ? U' ' : decoded.codePoint);
    }
    return shown;
}

} // namespace corvatine

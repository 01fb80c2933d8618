#include "display/TextLines.h"

#include <algorithm>

namespace corvatine {

namespace {

/// The code point of the well-formed UTF-8 sequence at the start of `bytes` and its length,
/// or a length of 0 when the bytes there are not one.
struct Decoded {
    char32_t codePoint = 0;
    std::size_t length = 0;
};

Decoded DecodeUtf8(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t lowest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        lowest = 0x10000;
    } else {
        return {};
    }
    if (bytes.size() < length) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80) {
            return {};
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < lowest || codePoint > 0x10FFFF || surrogate) {
        return {}; // overlong, beyond Unicode, or a UTF-16 half
    }
    return {codePoint, length};
}

/// Characters a text layout would act on instead of drawing: C0 and C1 controls, DEL, and
/// the Unicode line and paragraph separators.
bool BreaksTheLine(char32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) || codePoint == 0x2028 ||
           codePoint == 0x2029;
}

} // namespace

std::string TextModeLine(std::string line) {
    std::replace(line.begin(), line.end(), '[', ' ');
    return line;
}

QString ScreenLine(std::string_view line) {
    QString shown;
    shown.reserve(std::min<std::size_t>(line.size(), kMaxScreenLineCharacters));
    std::size_t at = 0;
    for (int characters = 0; characters < kMaxScreenLineCharacters && at < line.size();
         ++characters) {
        const Decoded decoded = DecodeUtf8(line.substr(at));
        if (decoded.length == 0) {
            shown.append(QChar::ReplacementCharacter);
            ++at;
            continue;
        }
        at += decoded.length;
        if (BreaksTheLine(decoded.codePoint)) {
            shown.append(QLatin1Char(' '));
        } else {
            shown.append(QChar::fromUcs4(decoded.codePoint));
        }
    }
    return shown;
}

} // namespace corvatine

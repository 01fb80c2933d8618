#include "app/PathText.h"

#include <utility>

namespace corvatine {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

/// The code point of the well-formed UTF-8 sequence at bytes[pos] and its length, or a
/// length of 0 when none starts there.
std::pair<char32_t, std::size_t> DecodeSequence(std::string_view bytes, std::size_t pos) {
    const auto byteAt = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byteAt(pos);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t codePoint = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0, 0};
    }
    if (pos + length > bytes.size() || byteAt(pos + 1) < low || byteAt(pos + 1) > high) {
        return {0, 0};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuation(byteAt(pos + i))) {
            return {0, 0};
        }
        codePoint = (codePoint << 6) | (byteAt(pos + i) & 0x3F);
    }
    return {codePoint, length};
}

} // namespace

QString PathTextFromBytes(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t pos = 0; pos < bytes.size();) {
        const auto [codePoint, length] = DecodeSequence(bytes, pos);
        if (length == 0) {
            text +=
                QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[pos])));
            ++pos;
            continue;
        }
        if (QChar::requiresSurrogates(codePoint)) {
            text += QChar(QChar::highSurrogate(codePoint));
            text += QChar(QChar::lowSurrogate(codePoint));
        } else {
            text += QChar(static_cast<char16_t>(codePoint));
        }
        pos += length;
    }
    return text;
}

std::string PathBytesFromText(const QString& text) {
    std::string bytes;
    qsizetype runStart = 0;
    const auto flushRun = [&](qsizetype end) {
        bytes += text.mid(runStart, end - runStart).toStdString();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        const bool escapedByte = unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF;
        const bool pairedWithHigh = i > 0 && text[i - 1].isHighSurrogate();
        if (escapedByte && !pairedWithHigh) {
            flushRun(i);
            bytes += static_cast<char>(unit - kEscapeBase);
            runStart = i + 1;
        }
    }
    flushRun(text.size());
    return bytes;
}

} // namespace corvatine

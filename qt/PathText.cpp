/*
 * Converts file names between raw bytes and QString so that bytes that are not valid UTF-8 survive
 * the round trip; both directions share one escape base.
 */
#include "qt/PathText.h"

#include "unicode/Utf8.h"

namespace corvatine {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

} // namespace

QString PathTextFromBytes(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t pos = 0; pos < bytes.size();) {
        const auto [codePoint, length] = DecodeUtf8(bytes, pos);
        // A zero length marks a byte that doesn't decode; stepping one byte past it keeps the loop
        // moving and retries at the next.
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
    // Encodes the ordinary text since the last escape in one piece, so surrogate pairs stay whole.
    const auto flushRun = [&](qsizetype end) {
        bytes += text.mid(runStart, end - runStart).toStdString();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        const bool escapedByte = unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF;
        // A low surrogate after a high one is half of a real character: U+1F480 is D83D DC80, and
        // its DC80 must not become byte 0x80.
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

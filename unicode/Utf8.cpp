#include "unicode/Utf8.h"

namespace corvatine {

namespace {

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

} // namespace

Utf8Sequence DecodeUtf8(std::string_view text, std::size_t pos, Surrogates surrogates) {
    const auto byteAt = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(pos);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    // The range the second byte must fall in, which rules out overlong forms, numbers past
    // U+10FFFF and surrogates.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED && surrogates == Surrogates::Rejected ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {};
    }
    if (text.size() - pos < length || byteAt(pos + 1) < low || byteAt(pos + 1) > high) {
        return {};
    }
    char32_t codePoint = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byteAt(pos + i);
        if ((next & 0xC0) != 0x80) {
            return {};
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    return {codePoint, length};
}

void AppendUtf8(std::string& text, char32_t codePoint) {
    const auto byte = [&text](char32_t bits) { text += static_cast<char>(bits); };
    if (codePoint < 0x80) {
        byte(codePoint);
    } else if (codePoint < 0x800) {
        byte(0xC0 | codePoint >> 6);
        byte(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        byte(0xE0 | codePoint >> 12);
        byte(0x80 | (codePoint >> 6 & 0x3F));
        byte(0x80 | (codePoint & 0x3F));
    } else {
        byte(0xF0 | codePoint >> 18);
        byte(0x80 | (codePoint >> 12 & 0x3F));
        byte(0x80 | (codePoint >> 6 & 0x3F));
        byte(0x80 | (codePoint & 0x3F));
    }
}

std::string Utf16LeToUtf8(std::string_view bytes, Surrogates loneSurrogates) {
    std::string text;
    text.reserve(bytes.size());
    Utf16LeToUtf8Into(bytes, loneSurrogates, text);
    return text;
}

void Utf16LeToUtf8Into(std::string_view bytes, Surrogates loneSurrogates, std::string& text) {
    constexpr char32_t kReplacement = 0xFFFD;
    const auto unitAt = [bytes](std::size_t at) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[at]) |
                                     static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    text.clear();
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const char32_t unit = unitAt(at);
        if (IsHighSurrogate(unit) && at + 3 < bytes.size() && IsLowSurrogate(unitAt(at + 2))) {
            AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(at + 2) - 0xDC00));
            at += 2;
        } else if ((IsHighSurrogate(unit) || IsLowSurrogate(unit)) &&
                   loneSurrogates == Surrogates::Rejected) {
            AppendUtf8(text, kReplacement);
        } else {
            AppendUtf8(text, unit);
        }
    }
}

std::string Utf8ToUtf16Le(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    Utf8ToUtf16LeInto(text, bytes);
    return bytes;
}

void Utf8ToUtf16LeInto(std::string_view text, std::string& bytes) {
    bytes.clear();
    const auto unit = [&bytes](char32_t value) {
        bytes += static_cast<char>(value & 0xFF);
        bytes += static_cast<char>(value >> 8);
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const auto [codePoint, length] = DecodeUtf8(text, at, Surrogates::Kept);
        if (length == 0) {
            unit(0xFFFD);
            ++at;
            continue;
        }
        if (codePoint >= 0x10000) {
            unit(0xD800 + ((codePoint - 0x10000) >> 10));
            unit(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        } else {
            unit(codePoint);
        }
        at += length;
    }
}

std::u16string Utf16FromUtf8(std::string_view text) {
    const std::string bytes = Utf8ToUtf16Le(text);
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t at = 0; at < units.size(); ++at) {
        units[at] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * at]) |
                                          static_cast<unsigned char>(bytes[2 * at + 1]) << 8);
    }
    return units;
}

std::string Utf8FromUtf16(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return Utf16LeToUtf8(bytes, Surrogates::Kept);
}

} // namespace corvatine

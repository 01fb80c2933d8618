#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvatine {

/// Whether a surrogate's number may stand on its own in UTF-8. Well-formed UTF-8 never
/// holds one; the settings file keeps it, so that a lone surrogate of a UTF-16LE file
/// comes back as it was.
enum class Surrogates { Rejected, Kept };

/// A code point and the bytes its UTF-8 sequence takes; a length of 0 means no sequence.
struct Utf8Sequence {
    char32_t codePoint = 0;
    std::size_t length = 0;
};

/// The well-formed UTF-8 sequence that starts at text[pos] (pos < text.size()), or none
/// when the bytes there are an overlong form, a surrogate (unless kept), a number past
/// U+10FFFF, a sequence cut short or a stray continuation byte.
Utf8Sequence DecodeUtf8(std::string_view text, std::size_t pos,
                        Surrogates surrogates = Surrogates::Rejected);

void AppendUtf8(std::string& text, char32_t codePoint);

/// UTF-16LE bytes as UTF-8; an odd last byte is dropped. A surrogate that is not half of a
/// pair is kept as its number, or replaced with U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes, Surrogates loneSurrogates);

/// UTF-8 as UTF-16LE bytes, the reverse of Utf16LeToUtf8 with surrogates kept: a lone
/// surrogate's number comes back as that unit. A byte that starts no sequence becomes
/// U+FFFD.
std::string Utf8ToUtf16Le(std::string_view text);

/// UTF-8 as UTF-16 and back, as Utf8ToUtf16Le and Utf16LeToUtf8 with lone surrogates kept.
std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);

/// The same conversions into a string kept by the caller, its room reused.
void Utf16LeToUtf8Into(std::string_view bytes, Surrogates loneSurrogates, std::string& text);
void Utf8ToUtf16LeInto(std::string_view text, std::string& bytes);

} // namespace corvatine

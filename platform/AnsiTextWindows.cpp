/*
 * Converts between the ANSI code page and UTF-8 by way of UTF-16, which both Windows calls have on
 * one side. Each step runs twice: a call without a buffer measures, the next fills a string of
 * that size. Lengths are passed explicitly, so no terminating null is counted.
 */
#include "platform/AnsiText.h"

#include <windows.h>

namespace corvatine::platform {

std::optional<std::string> AnsiToUtf8(std::string_view bytes) {
    // The call below returns 0 for a zero length, which would be taken for a failure.
    if (bytes.empty())
        return std::string();
    const int size = static_cast<int>(bytes.size());
    const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    if (units <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), units);
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, text.data(), length, nullptr, nullptr);
    return text;
}

std::optional<std::string> Utf8ToAnsi(std::string_view text) {
    if (text.empty())
        return std::string();
    const int size = static_cast<int>(text.size());
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 return 0 here, so the second call can do without
    // it.
    const int units =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (units <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), units);
    BOOL lost = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a lookalike character could be written while `lost` stayed
    // false.
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), units,
                                           nullptr, 0, nullptr, &lost);
    if (length <= 0 || lost)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), units, bytes.data(), length,
                        nullptr, nullptr);
    return bytes;
}

} // namespace corvatine::platform

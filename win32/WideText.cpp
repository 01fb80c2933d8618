#include "win32/WideText.h"

namespace corvatine::win32 {

std::wstring WideFromCodePoints(std::u32string_view characters) {
    std::wstring wide;
    wide.reserve(characters.size());
    for (const char32_t c : characters) {
        if (c >= 0x10000) {
            wide.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(static_cast<wchar_t>(c));
        }
    }
    return wide;
}

std::u16string U16FromWide(std::wstring_view text) { return {text.begin(), text.end()}; }

std::wstring WideFromU16(std::u16string_view text) { return {text.begin(), text.end()}; }

} // namespace corvatine::win32

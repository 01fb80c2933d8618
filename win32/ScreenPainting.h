#pragma once

#include <windows.h>

#include <string>

namespace corvatine::win32 {

/// The window's face colour, behind its controls and around a scaled screen.
inline constexpr COLORREF kWindowGrey = RGB(160, 160, 164);

/// A GDI font `pixels` high (its em, not its cell), antialiased.
HFONT MakeScreenFont(int pixels, bool bold, const std::wstring& face);
void FreeScreenFont(HFONT& font);

/// Draws one text with its top-left corner at (x, y), only the glyphs covering the picture.
void DrawScreenText(HDC dc, HFONT font, COLORREF colour, int x, int y, const std::wstring& text);

/// The clock's text: the time in the user's locale's own long time format.
std::wstring ClockText();

/// The pixels `text` may touch, drawn in `font` with its top-left corner at (x, y): the
/// glyphs' ink where the face has outlines, its cells otherwise.
RECT InkRect(HDC dc, HFONT font, const std::wstring& text, int x, int y);

bool IsDigit(wchar_t character);

} // namespace corvatine::win32

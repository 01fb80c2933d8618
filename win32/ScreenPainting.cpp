// The simulated screen: its fonts, the text graph mode draws into its bitmap, and its
// painting into the window.

#include "win32/ScreenPainting.h"
#include "shared/ClockText.h"
#include "shared/FittedSize.h"
#include "shared/ScreenLine.h"
#include "unicode/WideText.h"
#include "win32/MainWindow.h"

#include <algorithm>
#include <iterator>

namespace corvatine::win32 {

namespace {

// The simulated screen's pixels are the pixels of a 176 x 132 display: its texts are sized
// for 96 dots per inch, and the whole screen is scaled with the window.
constexpr double kScreenDpi = USER_DEFAULT_SCREEN_DPI;

// False as well when GetStringTypeW fails, so an unclassified character counts as having no type.
bool HasType(wchar_t character, WORD type) {
    WORD types = 0;
    return GetStringTypeW(CT_CTYPE1, &character, 1, &types) && (types & type) != 0;
}

} // namespace

HFONT MakeScreenFont(int pixels, bool bold, const std::wstring& face) {
    // The minus sign makes GDI match the em height; a positive height would match the cell,
    // internal leading included, and give smaller glyphs.
    return CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
}

// Takes the handle by reference to null it, so freeing twice does nothing the second time.
void FreeScreenFont(HFONT& font) {
    if (font != nullptr) {
        DeleteObject(font);
        font = nullptr;
    }
}

void DrawScreenText(HDC dc, HFONT font, COLORREF colour, int x, int y, const std::wstring& text) {
    // The earlier font is put back at the end, because the callers own `font` and may delete it,
    // which must not happen while a DC holds it.
    const HGDIOBJ previous = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    // TA_NOUPDATECP makes TextOutW use the given x and y instead of the DC's current position.
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
    SelectObject(dc, previous);
}

std::wstring ClockText() {
    wchar_t buffer[80];
    const int length =
        GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, nullptr, nullptr, buffer, std::size(buffer));
    // The returned length counts the closing null: "9:05:07" gives 8, of which 7 are kept. A
    // failure gives 0 and so an empty text.
    const std::wstring time(buffer, length > 0 ? static_cast<std::size_t>(length - 1) : 0);
    return WideFromU16(PadClockText(U16FromWide(time)));
}

bool IsDigit(wchar_t character) { return HasType(character, C1_DIGIT); }

// Walks a pen along the baseline as TextOutW would, and unites the black boxes of the glyphs.
// Nothing is drawn, so any DC will do that measures like the one drawn on. An empty or all-space
// text gives an empty rectangle at (x, y).
RECT InkRect(HDC dc, HFONT font, const std::wstring& text, int x, int y) {
    const HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int baseline = y + metrics.tmAscent;
    // Each FIXED is written fraction first, so {0, 1} is 1.0 and the glyphs are measured
    // untransformed.
    constexpr MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    RECT ink{x, y, x, y};
    bool inked = false;
    int pen = x;
    for (const wchar_t character : text) {
        GLYPHMETRICS glyph{};
        // Fails for faces without outlines, such as bitmap fonts. The cell extent of the whole
        // text is then returned, dropping what was gathered so far, and the font is put back on
        // this way out too.
        if (GetGlyphOutlineW(dc, character, GGO_METRICS, &glyph, 0, nullptr, &kIdentity) ==
            GDI_ERROR) {
            SIZE cells{};
            GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &cells);
            SelectObject(dc, previous);
            return RECT{x, y, x + cells.cx, y + cells.cy};
        }
        // White space leaves no ink but still moves the pen below.
        if (!HasType(character, C1_SPACE)) {
            // The glyph's origin is measured upwards from the baseline, the window's y downwards.
            // With the pen at 10, the baseline at 30 and an origin of (1, 14), the box starts at
            // (11, 16).
            const int left = pen + glyph.gmptGlyphOrigin.x;
            const int top = baseline - glyph.gmptGlyphOrigin.y;
            const RECT box{left, top, left + static_cast<int>(glyph.gmBlackBoxX),
                           top + static_cast<int>(glyph.gmBlackBoxY)};
            // The first box replaces the starting rectangle rather than being united with it;
            // otherwise the point (x, y) would count as ink.
            ink = inked ? RECT{std::min(ink.left, box.left), std::min(ink.top, box.top),
                               std::max(ink.right, box.right), std::max(ink.bottom, box.bottom)}
                        : box;
            inked = true;
        }
        pen += glyph.gmCellIncX;
    }
    SelectObject(dc, previous);
    return ink;
}

void MainWindow::drawGraphText(const SharedPicture& background, const GraphText& text) {
    // The background goes in before the text, and Image1 is tested only afterwards, as an empty
    // bitmap has no DC to draw on.
    showPicture(background);
    if (Image1.empty()) {
        return;
    }
    const std::wstring face = WideFromU16(text.family);
    if (text.clock) {
        const std::wstring time = ClockText();
        // One string serves both calls, so the font is chosen for the very time that is drawn. The
        // clock replaces the lines: none are drawn after it.
        DrawScreenText(Image1.dc(), clockFontFor(time, face), text.colour, kClockX, kClockY, time);
        return;
    }
    const HFONT font = lineFontFor(face, text.bold);
    for (const GraphText::Line& line : text.lines) {
        DrawScreenText(Image1.dc(), font, line.colour, line.x, line.y,
                       WideFromCodePoints(ScreenLineCharacters(line.text)));
    }
}

// Keeps one font and makes a new one only when the face or weight changes. The window owns the
// handle, and a later call with another face or weight deletes it, so callers must not store or
// free it.
HFONT MainWindow::lineFontFor(const std::wstring& face, bool bold) {
    if (lineFont_ == nullptr || face != lineFontFace_ || bold != lineFontBold_) {
        FreeScreenFont(lineFont_);
        lineFont_ = MakeScreenFont(PointsToPixels(kLinePoints, kScreenDpi), bold, face);
        lineFontFace_ = face;
        lineFontBold_ = bold;
    }
    return lineFont_;
}

HFONT MainWindow::clockFontFor(const std::wstring& time, const std::wstring& face) {
    // A wider face than the one the clock's place was made for would lose the last digit
    // past the screen's edge: it is drawn only as large as any time of this format fits,
    // found once for the format, not every second.
    const std::vector<std::wstring> alike = WithEachDigit(time, IsDigit);
    // The first variant stands for the time's format. While it and the face stay the same, the
    // measured font is reused; a change of either measures again.
    if (clockFont_ != nullptr && alike.front() == clockShape_ && face == clockFace_) {
        return clockFont_;
    }
    // Antialiasing may shade one pixel beyond the glyphs' outlines.
    const RECT room{1, 1, kScreenWidth - 1, kScreenHeight - 1};
    // Tries sizes with throwaway fonts, and a size fits only if the ink of every variant stays
    // inside the room. InkRect has put the DC's own font back by the time the candidate is
    // deleted.
    const int size = LargestFittingSize(PointsToPixels(kClockPoints, kScreenDpi), [&](int pixels) {
        HFONT candidate = MakeScreenFont(pixels, true, face);
        const bool fits = std::all_of(alike.begin(), alike.end(), [&](const std::wstring& each) {
            const RECT ink = InkRect(composed_.dc(), candidate, each, kClockX, kClockY);
            return ink.left >= room.left && ink.top >= room.top && ink.right <= room.right &&
                   ink.bottom <= room.bottom;
        });
        DeleteObject(candidate);
        return fits;
    });
    FreeScreenFont(clockFont_);
    clockFont_ = MakeScreenFont(size, true, face);
    clockShape_ = alike.front();
    clockFace_ = face;
    return clockFont_;
}

// Builds the unscaled screen from the bottom up: the brush, then the picture, then the labels.
// Where the picture is smaller than the screen, the brush's colour stays visible.
void MainWindow::composeScreen() {
    HDC dc = composed_.dc();
    const RECT screen{0, 0, kScreenWidth, kScreenHeight};
    FillRect(dc, &screen, windowBrush_);
    if (!Image1.empty()) {
        BitBlt(dc, 0, 0, Image1.width(), Image1.height(), Image1.dc(), 0, 0, SRCCOPY);
    }
    if (labelsShown_) {
        // The text display's labels lie over the screen and end at its edge.
        for (std::size_t i = 0; i < labelTexts_.size(); ++i) {
            // Each label sits one spacing below the last: the third, with i = 2, is at kTextLabelY
            // plus two spacings.
            DrawScreenText(dc, labelFont_, RGB(255, 255, 255), kTextLabelX,
                           kTextLabelY + kTextLabelSpacing * static_cast<int>(i), labelTexts_[i]);
        }
    }
}

void MainWindow::screenChanged() {
    const RECT screen{0, 0, scaled(kScreenWidth), scaled(kScreenHeight)};
    // Only asks for a repaint; onPaint does the drawing when WM_PAINT arrives. FALSE leaves the
    // old pixels standing until then, which avoids a flash of background.
    InvalidateRect(window_, &screen, FALSE);
}

// Composes off the window and copies the result in one go, so no half-drawn layers show.
// BeginPaint also validates the area; without it WM_PAINT would keep coming.
LRESULT MainWindow::onPaint(WPARAM, LPARAM) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    composeScreen();
    const ScreenPlacement place = PlaceScreen(scaled(kScreenWidth), scaled(kScreenHeight));
    if (place.factor == 1) {
        BitBlt(dc, place.x, place.y, kScreenWidth, kScreenHeight, composed_.dc(), 0, 0, SRCCOPY);
    } else {
        // COLORONCOLOR keeps the pixels' own colours instead of blending neighbours: at a factor
        // of 2, each becomes a 2 x 2 block.
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, place.x, place.y, kScreenWidth * place.factor, kScreenHeight * place.factor,
                   composed_.dc(), 0, 0, kScreenWidth, kScreenHeight, SRCCOPY);
    }
    EndPaint(window_, &paint);
    return 0;
}

LRESULT MainWindow::onDrawItem(WPARAM, LPARAM lParam) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (item->hwndItem != Shape1) {
        return FALSE;
    }
    // The swatch: the colour in a one-pixel black outline.
    FillRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // Only the inside is filled over the black, so a 20 x 20 item keeps 18 x 18 of colour. The
    // colour's brush is made for this call and deleted below; the stock brush needs no deleting.
    RECT inside = item->rcItem;
    InflateRect(&inside, -1, -1);
    HBRUSH colour = CreateSolidBrush(swatchColour_);
    FillRect(item->hDC, &inside, colour);
    DeleteObject(colour);
    return TRUE;
}

// Answers for static controls and buttons alike. The text background is set as well as the brush,
// since the brush fills only the area around the text. The system does not free the returned
// brush, so it must outlive the controls' painting.
LRESULT MainWindow::onControlColour(WPARAM wParam, LPARAM) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    SetBkColor(dc, kWindowGrey);
    SetTextColor(dc, RGB(0, 0, 0));
    return reinterpret_cast<LRESULT>(windowBrush_);
}

} // namespace corvatine::win32

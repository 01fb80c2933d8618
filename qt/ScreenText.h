#pragma once

#include "shared/ClockText.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QRawFont>
#include <QRect>
#include <QStaticText>
#include <QString>

#include <ctime>
#include <optional>

class QPainter;

namespace corvatine {

/// A font for the screen whose size is given in points, at the screen's dots per inch:
/// 16 points are 21 pixels at 96 dpi. `bold` false means no style at all.
QFont ScreenFont(const QString& family, int points, double dotsPerInch, bool bold);

/// The glyphs of one font, looked up once per character, and how far the pen moves from one
/// character to the next (kerning included), shaped once per pair: a line of such characters
/// is placed from these without being shaped again, glyph for glyph where a text layout of
/// the whole line would put them. Characters whose glyphs depend on more than their
/// neighbour (marks, right-to-left and complex scripts, ligatures) place nothing.
class GlyphTable {
public:
    explicit GlyphTable(const QFont& font = QFont());

    struct Placed {
        QList<QGlyphRun> runs; ///< relative to the line's top-left corner
        QRect box;             ///< the laid-out line with every glyph's ink, relative as well
    };
    /// `text` placed as one line, or nothing when it holds a character that needs shaping
    /// as a whole.
    std::optional<Placed> place(const QString& text);

    const QFont& font() const { return font_; }

private:
    struct Glyph {
        int font = -1; ///< index into fonts_; -1: the character needs the whole line shaped
        quint32 index = 0;
        QPointF position; ///< from the line's top-left corner, the character alone
        qreal lineHeight = 0;
        QRectF ink; ///< around the glyph's origin
    };
    const Glyph& glyph(char16_t character);
    std::optional<qreal> distance(char16_t first, char16_t second);
    /// Learns the distances of every pair in `text` from one layout of the whole of it, where
    /// it is one glyph per character in one font, instead of one layout per pair.
    void learnPairs(const QString& text);
    int fontIndex(const QRawFont& font);

    QFont font_;
    QList<QRawFont> fonts_;
    QHash<char16_t, Glyph> glyphs_;
    /// Pen distance from the first character of a pair to the second; absent for a pair that
    /// shapes into anything but their two glyphs.
    QHash<quint32, std::optional<qreal>> distances_;
};

/// Draws screen text with its top-left corner at a given point; only the glyphs cover the
/// picture. The screen is repainted every second while most of its texts stay the same, so
/// the font, its glyph table and the placing of each text are kept from one repaint to the
/// next instead of being looked up and shaped again; a changed text is placed from the glyph
/// table, and only one that needs shaping as a whole is laid out anew.
class ScreenTextPainter {
public:
    /// Draws `text` in `font` and `colour`; returns the area the glyphs may have touched.
    QRect draw(QPainter& painter, const QFont& font, const QColor& colour, QPoint topLeft,
               const QString& text);
    /// The area `draw` would return, without drawing.
    QRect area(const QFont& font, QPoint topLeft, const QString& text);
    /// Forgets the placings of texts not drawn or measured since the last call, so the kept
    /// ones never outgrow one screenful.
    void endRepaint();

private:
    struct Layout {
        QList<QGlyphRun> runs;
        QStaticText shaped; ///< used when the glyph table cannot place the text
        QRect box;
    };
    const Layout& layout(const QFont& font, const QString& text);

    GlyphTable table_;
    QHash<QString, Layout> drawn_;
    QHash<QString, Layout> previous_;
};

/// The clock's text: the time in the locale's own time format, as PadClockText leaves it.
QString ClockText(const std::tm& time);

/// The shared PadClockText rule on Qt's strings.
QString PadClockText(const QString& time);

} // namespace corvatine

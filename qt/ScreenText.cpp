/*
 * Draws single lines of text over and over without shaping them each time. For each text the
 * painter looks first among the layouts of this repaint and the one before, then has the glyph
 * table assemble the line from known glyphs and pair distances, and only if that fails lets Qt
 * shape the whole line. All of these caches belong to one font and are dropped when another is
 * asked for. `endRepaint` has to follow each repaint, since it is what drops texts no longer in
 * use. The clock's text is made here too.
 */
#include "qt/ScreenText.h"

#include <QPainter>
#include <QTextLayout>
#include <QVarLengthArray>

#include "shared/Screen.h"

#include <algorithm>

namespace corvatine {

QFont ScreenFont(const QString& family, int points, double dotsPerInch, bool bold) {
    QFont font(family);
    // Set in pixels, so the size does not change with the resolution of the device painted on.
    font.setPixelSize(PointsToPixels(points, dotsPerInch));
    font.setBold(bold);
    return font;
}

namespace {

// Enough for every character and pair a screen of readings holds for a long time; a feed of
// ever new characters starts the table afresh instead of growing it without end.
constexpr qsizetype kMostGlyphs = 4096;
constexpr qsizetype kMostPairs = 16384;

/// Whether a character's glyph and its pen distance to a neighbour are the same wherever it
/// stands in a line: left-to-right text of the scripts shaped glyph by glyph, no marks, no
/// controls of direction or joining.
bool PlacedAlone(QChar character) {
    // A surrogate is only half a character, and format characters such as the zero-width joiner
    // alter their neighbours without showing themselves.
    if (character.isSurrogate() || character.isMark() ||
        character.category() == QChar::Other_Format) {
        return false;
    }
    // Besides left-to-right letters this admits digits, separators, spaces and neutral signs;
    // right-to-left letters end in the default.
    switch (character.direction()) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirWS:
    case QChar::DirON:
        break;
    default:
        return false;
    }
    switch (character.script()) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
        return true;
    default:
        return false;
    }
}

// The order counts: 'A' then 'V' gives 0x00410056, 'V' then 'A' gives 0x00560041.
quint32 PairKey(char16_t first, char16_t second) {
    return (static_cast<quint32>(first) << 16) | second;
}

/// `text` laid out as one line, as a static text lays out its text.
void LayOutLine(QTextLayout& layout) {
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    // Wide enough that ordinary screen text is never wrapped; only this one line is created, so
    // wrapped text would be lost.
    line.setLineWidth(1e6);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
}

} // namespace

GlyphTable::GlyphTable(const QFont& font) : font_(font) {}

// Characters the font lacks may come from substitute fonts, so one table can hold several. Entries
// are only appended, which keeps the indexes stored in glyphs valid.
int GlyphTable::fontIndex(const QRawFont& font) {
    const qsizetype at = fonts_.indexOf(font);
    if (at >= 0) {
        return static_cast<int>(at);
    }
    fonts_.append(font);
    return static_cast<int>(fonts_.size() - 1);
}

// The reference points into the hash and holds only until the next call that may insert or clear.
// A character that cannot be placed is stored as well, with font -1, so it is not laid out again.
const GlyphTable::Glyph& GlyphTable::glyph(char16_t character) {
    if (const auto known = glyphs_.constFind(character); known != glyphs_.constEnd()) {
        return *known;
    }
    if (glyphs_.size() >= kMostGlyphs) {
        glyphs_.clear();
        distances_.clear();
    }
    Glyph glyph;
    if (PlacedAlone(QChar(character))) {
        QTextLayout layout(QString(QChar(character)), font_);
        LayOutLine(layout);
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.size() == 1 && runs.front().glyphIndexes().size() == 1) {
            const QGlyphRun& run = runs.front();
            glyph.font = fontIndex(run.rawFont());
            glyph.index = run.glyphIndexes().front();
            glyph.position = run.positions().front();
            glyph.lineHeight = layout.lineAt(0).height();
            glyph.ink = run.rawFont().boundingRect(glyph.index);
        }
    }
    return *glyphs_.insert(character, glyph);
}

// Shapes the two characters together and takes the gap between their pen positions: 0 and 7.5 give
// 7.5. A ligature yields one glyph, or others than the characters have alone, and so no distance.
// That outcome is stored too, which spares shaping the pair again.
std::optional<qreal> GlyphTable::distance(char16_t first, char16_t second) {
    const quint32 key = PairKey(first, second);
    if (const auto known = distances_.constFind(key); known != distances_.constEnd()) {
        return *known;
    }
    if (distances_.size() >= kMostPairs) {
        distances_.clear();
    }
    // Copies: looking up the second may move the first in the table.
    const Glyph a = glyph(first);
    const Glyph b = glyph(second);
    const QChar pair[] = {QChar(first), QChar(second)};
    QTextLayout layout(QString(pair, 2), font_);
    LayOutLine(layout);
    QList<QPointF> positions;
    QList<quint32> indexes;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        positions += run.positions();
        indexes += run.glyphIndexes();
    }
    std::optional<qreal> distance;
    if (indexes.size() == 2 && indexes[0] == a.index && indexes[1] == b.index &&
        positions[0].x() < positions[1].x()) {
        distance = positions[1].x() - positions[0].x();
    }
    return *distances_.insert(key, distance);
}

// Gives up without storing any distance when the line does not match its characters taken singly;
// `place` then falls back on `distance`, pair by pair.
void GlyphTable::learnPairs(const QString& text) {
    QTextLayout layout(text, font_);
    LayOutLine(layout);
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1 || runs.front().glyphIndexes().size() != text.size()) {
        return;
    }
    const QList<quint32> indexes = runs.front().glyphIndexes();
    const QList<QPointF> positions = runs.front().positions();
    const int font = fontIndex(runs.front().rawFont());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const Glyph& alone = glyph(text[i].unicode());
        if (alone.font != font || alone.index != indexes[i]) {
            return; // shaped otherwise in the line than alone
        }
    }
    // Done before the loop, so the distances learned from this text are not cleared halfway
    // through it.
    if (distances_.size() + text.size() >= kMostPairs) {
        distances_.clear();
    }
    for (qsizetype i = 1; i < text.size(); ++i) {
        // A pair whose pen does not move right is left out, for `distance` to judge by itself.
        if (positions[i - 1].x() < positions[i].x()) {
            distances_.insert(PairKey(text[i - 1].unicode(), text[i].unicode()),
                              positions[i].x() - positions[i - 1].x());
        }
    }
}

std::optional<GlyphTable::Placed> GlyphTable::place(const QString& text) {
    // One unknown pair is enough to lay out the whole text once. Pairs already known to have no
    // distance count as known.
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (!distances_.contains(PairKey(text[i - 1].unicode(), text[i].unicode()))) {
            learnPairs(text);
            break;
        }
    }
    struct Put {
        int font;
        quint32 index;
        qreal x;
    };
    QVarLengthArray<Put, 64> put;
    qreal pen = 0;
    qreal base = 0;
    qreal height = 0;
    QRectF ink;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t character = text[i].unicode();
        const Glyph& g = glyph(character);
        if (g.font < 0) {
            return std::nullopt;
        }
        if (i > 0) {
            const std::optional<qreal> step = distance(text[i - 1].unicode(), character);
            if (!step) {
                return std::nullopt;
            }
            // Steps add up from the left: distances of 8 and 8 put three characters at 0, 8 and
            // 16.
            pen += *step;
        }
        // `glyph` and `distance` may have started the table afresh: `g` is looked up again.
        const Glyph& now = glyph(character);
        put.append({now.font, now.index, pen + now.position.x()});
        // The lowest baseline serves the whole line, so glyphs from substitute fonts with other
        // ascents still stand level.
        base = std::max(base, now.position.y());
        height = std::max(height, now.lineHeight);
        ink |= now.ink.translated(pen + now.position.x(), 0);
    }
    Placed placed;
    // A glyph run takes a single raw font, so the line is cut wherever the font changes: fonts 0,
    // 0, 1, 0 make three runs.
    for (qsizetype from = 0; from < put.size();) {
        qsizetype to = from;
        QList<quint32> indexes;
        QList<QPointF> positions;
        while (to < put.size() && put[to].font == put[from].font) {
            indexes.append(put[to].index);
            positions.append(QPointF(put[to].x, base));
            ++to;
        }
        QGlyphRun run;
        run.setRawFont(fonts_[put[from].font]);
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        placed.runs.append(run);
        from = to;
    }
    if (put.isEmpty()) {
        placed.box = QRect(-3, -3, 6, 6);
    } else {
        // Antialiasing may reach a pixel or two past the glyphs and the laid-out line.
        const QRectF line(ink.left(), 0, ink.width(), height);
        // `ink` was gathered around a baseline at 0, hence the shift down by `base`. Rounding goes
        // outward before the margin: an extent from 0.4 to 20.2 becomes 0 to 21, then -3 to 24.
        placed.box = (line | ink.translated(0, base)).toAlignedRect().adjusted(-3, -3, 3, 3);
    }
    return placed;
}

// The reference holds until the next call. Two fonts used in turn on one painter would empty the
// caches at every switch.
const ScreenTextPainter::Layout& ScreenTextPainter::layout(const QFont& font, const QString& text) {
    if (!(font == table_.font())) {
        table_ = GlyphTable(font);
        drawn_.clear();
        previous_.clear();
    }
    if (const auto known = drawn_.constFind(text); known != drawn_.constEnd()) {
        return *known;
    }
    if (auto kept = previous_.find(text); kept != previous_.end()) {
        // Taken out of the old table into the current one, so a text in use at every repaint is
        // carried on without being laid out again.
        return *drawn_.insert(text, previous_.take(text));
    }
    Layout made;
    if (std::optional<GlyphTable::Placed> placed = table_.place(text)) {
        made.runs = std::move(placed->runs);
        made.box = placed->box;
    } else {
        made.shaped.setText(text);
        // Plain text, so that characters such as '<' are not read as markup.
        made.shaped.setTextFormat(Qt::PlainText);
        made.shaped.setPerformanceHint(QStaticText::AggressiveCaching);
        // Prepared with the font `draw` sets on the painter; with another, Qt would lay the text
        // out again when drawing.
        made.shaped.prepare(QTransform(), font);
        // Marks and overhanging glyphs may reach past the laid-out box, antialiasing a pixel
        // or two further.
        QTextLayout whole(text, font);
        LayOutLine(whole);
        QRectF ink(QPointF(0, 0), made.shaped.size());
        for (const QGlyphRun& run : whole.glyphRuns()) {
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < indexes.size(); ++i) {
                ink |= run.rawFont().boundingRect(indexes[i]).translated(positions[i]);
            }
        }
        made.box = ink.toAlignedRect().adjusted(-3, -3, 3, 3);
    }
    return *drawn_.insert(text, made);
}

QRect ScreenTextPainter::draw(QPainter& painter, const QFont& font, const QColor& colour,
                              QPoint topLeft, const QString& text) {
    const Layout& made = layout(font, text);
    painter.setPen(colour);
    // A non-empty `shaped` marks a text the glyph table could not place. An empty text has neither
    // that nor runs, so nothing is drawn.
    if (!made.shaped.text().isEmpty()) {
        painter.setFont(font);
        painter.drawStaticText(topLeft, made.shaped);
    } else {
        for (const QGlyphRun& run : made.runs) {
            painter.drawGlyphRun(topLeft, run);
        }
    }
    return made.box.translated(topLeft);
}

// Leaves the layout in the cache, so a `draw` of the same text that follows finds it ready.
QRect ScreenTextPainter::area(const QFont& font, QPoint topLeft, const QString& text) {
    return layout(font, text).box.translated(topLeft);
}

// After the swap `drawn_` holds what is left of the older repaint, the texts not asked for since,
// and clearing drops just those. Two calls with nothing drawn or measured between them forget
// everything.
void ScreenTextPainter::endRepaint() {
    previous_.swap(drawn_);
    drawn_.clear();
}

QString ClockText(const std::tm& time) {
    char buffer[64];
    // `strftime` returns 0 when the text does not fit, and the buffer's contents are then
    // unspecified; passing the length keeps them from being read.
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%X", &time);
    return PadClockText(QString::fromLocal8Bit(buffer, static_cast<qsizetype>(length)));
}

QString PadClockText(const QString& time) {
    // The UTF-16 standard string selects the shared overload; a QString would call this function
    // again.
    return QString::fromStdU16String(PadClockText(time.toStdU16String()));
}

} // namespace corvatine

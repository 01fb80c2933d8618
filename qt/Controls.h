#pragma once

#include "shared/FormRules.h"

#include <QColor>
#include <QImage>
#include <QRegion>
#include <QSpinBox>
#include <QWidget>

#include <cstdint>

namespace corvatine {

/// The simulated screen: shows its own bitmap at natural size from the top-left corner,
/// clipped to the control; where the bitmap is smaller the window shows through.
///
/// The bitmap is always 32-bit, whatever the source picture, so text drawn on a grey
/// picture keeps its colour. Graph mode puts the background back under the text it draws
/// again; for a large picture most of a whole copy would be the same pixels again, so the
/// control remembers which parts were drawn on since the last copy and, when the source
/// is unchanged, copies back only those, straight from the source's pixels. Only the parts
/// drawn on are handed to the window system to repaint.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    /// Makes the bitmap a copy of `source`.
    void assign(const QImage& source);
    /// Puts the pixels of the source last assigned back inside `area`.
    void restore(const QRegion& area);
    /// The bitmap for drawing inside `area`, which is then counted as drawn on.
    QImage& canvas(const QRegion& area);
    /// The bitmap for drawing anywhere (the next `assign` copies everything).
    QImage& canvas();
    const QImage& bitmap() const { return bitmap_; }
    /// Counts the assigns and the drawings anywhere: the same count means the bitmap holds
    /// what it held then, and whatever was drawn inside areas since.
    std::uint64_t generation() const { return generation_; }
    /// Whether `source` is the picture last assigned and not drawn on anywhere since.
    bool assignedFrom(const QImage& source) const {
        return sourceKey_ != 0 && source.cacheKey() == sourceKey_;
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void copyFromSource(const QRect& rect);

    QImage bitmap_;
    /// The source last assigned, in the bitmap's format (shared with it when it has that).
    QImage source_;
    qint64 sourceKey_ = 0;
    QRegion drawn_;
    std::uint64_t generation_ = 0;
};

/// A filled square with a one-pixel black outline: the colour swatch.
class TShape : public QWidget {
    Q_OBJECT
public:
    explicit TShape(QWidget* parent = nullptr);

    void setBrushColor(const QColor& color);
    QColor brushColor() const { return brush_; }

signals:
    void mouseReleased();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor brush_ = Qt::white;
};

/// A spin box whose text is free while the user types. What was typed counts as typed,
/// beyond the range or not a number at all, until the box loses the focus; then the box
/// puts back its value clamped into the range (its minimum for a text that is no number).
class TSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    /// The text read as a decimal integer, unclamped; the minimum when it is not one.
    int typedValue() const;

signals:
    /// The text changed, typed or set from code.
    void changed();

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    int valueFromText(const QString& text) const override;
    /// Enter leaves the typed text as it is: only leaving the box puts the value back.
    void keyPressEvent(QKeyEvent* event) override;
};

/// The shared SpinEditValue rule on Qt's strings.
int SpinEditValue(const QString& text, int minimum);

} // namespace corvatine

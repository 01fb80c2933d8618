#pragma once

#include "shared/FormRules.h"

#include <QColor>
#include <QImage>
#include <QRegion>
#include <QSpinBox>
#include <QWidget>

namespace corvatine {

/// The simulated screen: shows its own bitmap at natural size from the top-left corner,
/// clipped to the control; where the bitmap is smaller the window shows through.
///
/// The bitmap is always 32-bit, whatever the source picture, so text drawn on a grey
/// picture keeps its colour. Graph mode makes it a fresh copy of the background every
/// second; for a large picture most of that copy would be the same pixels again, so the
/// control remembers which parts were drawn on since the last copy and, when the source
/// is unchanged, copies back only those.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    /// Makes the bitmap a copy of `source`.
    void assign(const QImage& source);
    /// The bitmap for drawing inside `area`, which is then counted as drawn on.
    QImage& canvas(const QRect& area);
    /// The bitmap for drawing anywhere (the next `assign` copies everything).
    QImage& canvas();
    const QImage& bitmap() const { return bitmap_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage bitmap_;
    qint64 sourceKey_ = 0;
    QRegion drawn_;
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

#include "app/Controls.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <optional>

namespace corvatine {

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::assign(const QImage& source) {
    if (source.isNull()) {
        bitmap_ = QImage();
        sourceKey_ = 0;
    } else if (source.cacheKey() == sourceKey_ && bitmap_.size() == source.size()) {
        // Row copies rather than a painter: for these few small pieces the painter's
        // set-up and its hand-off to worker threads cost more than the copying.
        for (const QRect& rect : drawn_) {
            const QImage piece = source.copy(rect).convertToFormat(QImage::Format_RGB32);
            const auto rowBytes = static_cast<std::size_t>(rect.width()) * 4;
            for (int row = 0; row < rect.height(); ++row) {
                std::memcpy(bitmap_.scanLine(rect.y() + row) + rect.x() * 4,
                            piece.constScanLine(row), rowBytes);
            }
        }
    } else {
        // An RGB32 source comes back shared; drawing detaches it, so the source stays as it is.
        bitmap_ = source.convertToFormat(QImage::Format_RGB32);
        sourceKey_ = source.cacheKey();
    }
    drawn_ = QRegion();
    update();
}

QImage& TImage::canvas(const QRect& area) {
    drawn_ += area.intersected(bitmap_.rect());
    update();
    return bitmap_;
}

QImage& TImage::canvas() {
    sourceKey_ = 0;
    update();
    return bitmap_;
}

void TImage::paintEvent(QPaintEvent*) {
    if (bitmap_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, bitmap_);
}

TShape::TShape(QWidget* parent) : QWidget(parent) {}

void TShape::setBrushColor(const QColor& color) {
    brush_ = color;
    update();
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(brush_);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TShape::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    emit mouseReleased();
}

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {
    // The box reports its text only with a new value, and puts a value back without a
    // word when it equals the old one; the handler wants every text there is.
    connect(lineEdit(), &QLineEdit::textChanged, this, &TSpinEdit::changed);
    connect(this, &QSpinBox::textChanged, this, &TSpinEdit::changed);
    connect(this, &QSpinBox::editingFinished, this, &TSpinEdit::changed);
}

int TSpinEdit::typedValue() const { return SpinEditValue(cleanText(), minimum()); }

QValidator::State TSpinEdit::validate(QString& input, int&) const {
    const std::optional<int> value = DecimalInteger(input.toStdU16String());
    return value && *value >= minimum() && *value <= maximum() ? QValidator::Acceptable
                                                               : QValidator::Intermediate;
}

void TSpinEdit::fixup(QString& input) const {
    input = QString::number(std::clamp(SpinEditValue(input, minimum()), minimum(), maximum()));
}

int TSpinEdit::valueFromText(const QString& text) const { return SpinEditValue(text, minimum()); }

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

int SpinEditValue(const QString& text, int minimum) {
    return SpinEditValue(text.toStdU16String(), minimum);
}

} // namespace corvatine

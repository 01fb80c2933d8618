#include "qt/Controls.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <optional>

namespace corvatine {

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::assign(const QImage& source) {
    ++generation_;
    if (source.isNull()) {
        bitmap_ = QImage();
        source_ = QImage();
        sourceKey_ = 0;
    } else if (source.cacheKey() == sourceKey_ && bitmap_.size() == source.size()) {
        for (const QRect& rect : drawn_) {
            copyFromSource(rect);
        }
        update(drawn_);
    } else {
        // An RGB32 source comes back shared; drawing detaches it, so the source stays as it is.
        source_ = source.convertToFormat(QImage::Format_RGB32);
        bitmap_ = source_;
        sourceKey_ = source.cacheKey();
        update();
    }
    drawn_ = QRegion();
}

void TImage::restore(const QRegion& area) {
    if (sourceKey_ == 0) {
        return; // drawn on anywhere since: there is no source to restore from
    }
    for (const QRect& rect : area.intersected(bitmap_.rect())) {
        copyFromSource(rect);
    }
    update(area);
}

// Row copies rather than a painter: for these few small pieces the painter's set-up and its
// hand-off to worker threads cost more than the copying.
void TImage::copyFromSource(const QRect& rect) {
    const auto rowBytes = static_cast<std::size_t>(rect.width()) * 4;
    for (int row = rect.top(); row <= rect.bottom(); ++row) {
        std::memcpy(bitmap_.scanLine(row) + rect.x() * 4, source_.constScanLine(row) + rect.x() * 4,
                    rowBytes);
    }
}

QImage& TImage::canvas(const QRegion& area) {
    drawn_ += area.intersected(bitmap_.rect());
    update(area);
    return bitmap_;
}

QImage& TImage::canvas() {
    ++generation_;
    sourceKey_ = 0;
    source_ = QImage();
    update();
    return bitmap_;
}

void TImage::paintEvent(QPaintEvent* event) {
    if (bitmap_.isNull()) {
        return;
    }
    QPainter painter(this);
    for (const QRect& rect : event->region()) {
        painter.drawImage(rect.topLeft(), bitmap_, rect);
    }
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

#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace corvatine {

/// The shared CentredFramePlace rule on Qt's geometry.
QPoint CentredFramePlace(const QRect& desktop, QSize frame);

} // namespace corvatine

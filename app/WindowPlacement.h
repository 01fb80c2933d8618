#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace corvatine {

/// The top-left corner of a window whose frame, title bar and borders included, has the
/// size `frame`, centred on `desktop` (all monitors together) and never off its top or
/// left edge.
QPoint CentredFramePlace(const QRect& desktop, QSize frame);

} // namespace corvatine

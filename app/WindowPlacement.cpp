#include "app/WindowPlacement.h"

#include <algorithm>

namespace corvatine {

QPoint CentredFramePlace(const QRect& desktop, QSize frame) {
    return {std::max(0, desktop.x() + (desktop.width() - frame.width()) / 2),
            std::max(0, desktop.y() + (desktop.height() - frame.height()) / 2)};
}

} // namespace corvatine

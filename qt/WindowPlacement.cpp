/*
 * Unpacks Qt's rectangle and size for the shared rule, an overload told apart by its three
 * arguments.
 */
#include "qt/WindowPlacement.h"

#include "shared/FormRules.h"

namespace corvatine {

QPoint CentredFramePlace(const QRect& desktop, QSize frame) {
    const auto [x, y] =
        CentredFramePlace(ScreenRect{desktop.x(), desktop.y(), desktop.width(), desktop.height()},
                          frame.width(), frame.height());
    return {x, y};
}

} // namespace corvatine

#pragma once

#include "shared/Frame.h"

class QImage;

namespace corvatine {

/// The frame of what the screen shows of `picture`: its top-left 176 x 132 pixels, with
/// the window's grey where the picture is smaller.
void GrabFrame(const QImage& picture, ScreenFrame& frame);

} // namespace corvatine

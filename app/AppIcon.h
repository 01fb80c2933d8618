#pragma once

#include <QIcon>

class QImage;

namespace corvatine {

/// The program's icon, for the window and the notification area: a small dark screen
/// with green reading bars, drawn at the sizes desktops ask for.
QIcon AppIcon();

/// The sizes the icon is drawn at, for the window and for the desktop's icon theme.
inline constexpr int kAppIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

/// The icon drawn at `size` x `size` pixels, on a transparent ground.
QImage AppIconImage(int size);

} // namespace corvatine

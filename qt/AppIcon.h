#pragma once

#include <QIcon>

class QImage;

namespace corvatine {

/// The program's icon, for the window and the notification area: a small dark screen
/// with green reading bars, drawn at whatever size is asked for when it is asked for.
QIcon AppIcon();

/// The sizes the icon is written at for the desktop's icon theme.
inline constexpr int kAppIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

/// The icon drawn at `size` x `size` pixels, on a transparent ground: the same picture
/// the Windows program draws.
QImage AppIconImage(int size);

} // namespace corvatine

#pragma once

#include <QIcon>

namespace corvatine {

/// The program's icon, for the window and the notification area: a small dark screen
/// with green reading bars, drawn at the sizes desktops ask for.
QIcon AppIcon();

} // namespace corvatine

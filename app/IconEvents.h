#pragma once

namespace corvatine {

/// Mouse events on the notification-area icon, as the form's handler sees them.
/// `Activate` is a StatusNotifierItem host's activation: such a host reports every click
/// so, and tells no double-click from a single one.
enum class IconMouseEvent { LeftClick, LeftDoubleClick, RightClick, MiddleClick, Activate, Other };

/// The entries of the icon's menu, on the notification areas that show one.
enum class IconMenuChoice { Show, Readings, Quit };

} // namespace corvatine

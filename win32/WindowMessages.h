#pragma once

#include <windows.h>

namespace corvatine::win32 {

/// Run once the window is on screen: the errors of start-up, which came before it.
inline constexpr UINT kShowStartErrors = WM_APP + 1;
/// Run once a minimising has finished.
inline constexpr UINT kMinimised = WM_APP + 2;

/// The controls' identifiers, in their WM_COMMAND and WM_NOTIFY messages.
enum ControlId : int {
    kGraphRButton = 100,
    kTXTRButton,
    kSTOPRButton,
    kShape1,
    kBoldCHK,
    kFNameCHK,
    kComboBox1,
    kXSpinEdit,
    kXUpDown,
    kYSpinEdit,
    kYUpDown,
    kOpenBackButton,
    kCLRButton,
    kLabel7,
    kLabel8,
    kLabel9,
};

/// The commands of the window's own menus, in WM_COMMAND without a control.
enum MenuCommand : int {
    kReadingsMenuItem = 300,
};

} // namespace corvatine::win32

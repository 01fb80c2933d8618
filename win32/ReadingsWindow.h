#pragma once

#include "app/ReadingsDialog.h"

#include <windows.h>

namespace corvatine::win32 {

/// The readings dialog on the Win32 API, modal over `owner`: a virtual list view of the
/// dialog's rows (check boxes kept by the dialog, not the list), the name and the thresholds
/// edited in place, Up and Down, and the live column refreshed each second for the rows on
/// the screen. True when it is closed with OK. An error inside it closes it as Cancel does
/// and is thrown from here.
bool EditReadings(HWND owner, HINSTANCE instance, ReadingsDialog& dialog);

} // namespace corvatine::win32

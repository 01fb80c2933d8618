#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace corvatine::win32 {

/// The colour dialog, opened in full, starting from `initial`; custom colours last for the
/// run. Nothing when it is cancelled.
std::optional<COLORREF> ChooseTextColour(HWND owner, COLORREF initial);

/// The open dialog for a JPEG picture, with a preview of the highlighted file beside the
/// list. A typed name of a file that does not exist comes back as typed; opening it then
/// reports the error, as for any file that is not a readable picture. The full path, UTF-8;
/// nothing when it is cancelled.
std::optional<std::string> ChoosePicture(HWND owner, HINSTANCE instance);

} // namespace corvatine::win32

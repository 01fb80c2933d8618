#pragma once

#include "settings/Settings.h"
#include "settings/SettingsLocation.h"

namespace corvatine {

/// The close's write of the window's choices: the nine keys in one replacement of the file,
/// its directory made first, a new file started from the file the start values came from.
/// Throws SettingsError.
void SaveFormSettings(const SettingsLocation& location, const Settings& settings);

} // namespace corvatine

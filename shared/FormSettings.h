#pragma once

#include "settings/Settings.h"
#include "settings/SettingsLocation.h"

namespace corvatine {

/// The close's write of the window's choices: the file made ready (its directory, or a copy
/// of the file the start values came from), then the nine keys. Throws SettingsError.
void SaveFormSettings(const SettingsLocation& location, const Settings& settings);

} // namespace corvatine

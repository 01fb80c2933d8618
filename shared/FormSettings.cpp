#include "shared/FormSettings.h"

namespace corvatine {

void SaveFormSettings(const SettingsLocation& location, const Settings& settings) {
    PrepareSettingsWrite(location);
    SaveSettings(location.writtenAtClose, settings);
}

} // namespace corvatine

#include "shared/FormSettings.h"

namespace corvatine {

void SaveFormSettings(const SettingsLocation& location, const Settings& settings) {
    SaveSettings(location, settings);
}

} // namespace corvatine

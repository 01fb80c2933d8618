#pragma once

#include "shared/ScreenLine.h"

#include <QString>

#include <string_view>

namespace corvatine {

/// ScreenLineCharacters as the text Qt draws.
QString ScreenLine(std::string_view line);

} // namespace corvatine

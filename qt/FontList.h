#pragma once

#include <QStringList>

namespace corvatine {

/// The font box's list: "Default" and the installed families as the system enumerates
/// them, each by its own name (without the foundry Qt adds where two make one family), a
/// name equal to the one just before it skipped, sorted without regard to case.
QStringList FontList(const QStringList& installedFamilies);

} // namespace corvatine

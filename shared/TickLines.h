#pragma once

#include "sensors/Registry.h"
#include "shared/ReadingChoices.h"
#include "shared/ReadingLevels.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvatine {

/// Whether a value name is a reading the display shows: only names beginning with "V".
bool IsShownReading(const std::string& valueName);

/// Whether a graph-mode line whose top-left corner is at (x, y) reaches the screen. One
/// that starts at or below the bottom edge, or right of the right edge, shows nothing; one
/// partly on the screen is drawn and cut at the edge.
bool GraphLineShows(int x, int y);

/// A reading's level as the last tick left it, with the value name it was found for.
struct TrackedLevel {
    std::string valueName;
    ReadingLevel level = ReadingLevel::Normal;
};

/// What a tick reads and shows: the readings of `names` from `key`, with what the user chose
/// for each (in its place; none for a name past the end of `shown`) and the unit of
/// temperatures. `levels` keeps each reading's level from one tick to the next; a place whose
/// name changed starts again from Normal.
struct TickReadings {
    RegistryReader& key;
    const std::vector<std::string>& names;
    const std::vector<ShownReading>& shown;
    TemperatureUnit units;
    std::vector<TrackedLevel>& levels;
};

/// The mark that leads a text-mode line of a reading at `level`: "*" at warning, "!" past
/// critical, nothing below.
std::string_view TextModeMark(ReadingLevel level);

/// One graph-mode tick: reads every shown reading in the order listed, one line each, the
/// first at (x, y) and each next one kLineSpacing lower, and hands `draw` those that reach
/// the screen with their level: past a threshold, or critical on the hardware's alarm. Every
/// reading is read, drawn or not, so its errors still show; an error (SensorError) ends the
/// tick with the lines before it drawn.
void ForEachGraphLine(
    TickReadings& readings, bool fullString, int x, int y,
    const std::function<void(int x, int y, const std::string& line, ReadingLevel level)>& draw);

/// One text-mode tick: `lines` emptied, then each shown reading's TextModeLine in the order
/// listed, led by the TextModeMark of its level. An error ends the tick with the lines before
/// it in `lines`.
void ReadTextModeLines(TickReadings& readings, bool fullString, std::vector<std::string>& lines);

} // namespace corvatine

#pragma once

#include "sensors/Registry.h"

#include <functional>
#include <string>
#include <vector>

namespace corvatine {

/// Whether a value name is a reading the display shows: only names beginning with "V".
bool IsShownReading(const std::string& valueName);

/// Whether a graph-mode line whose top-left corner is at (x, y) reaches the screen. One
/// that starts at or below the bottom edge, or right of the right edge, shows nothing; one
/// partly on the screen is drawn and cut at the edge.
bool GraphLineShows(int x, int y);

/// One graph-mode tick: reads every shown reading in the order listed, one line each, the
/// first at (x, y) and each next one kLineSpacing lower, and hands `draw` those that reach
/// the screen. Every reading is read, drawn or not, so its errors still show; an error
/// (SensorError) ends the tick with the lines before it drawn.
void ForEachGraphLine(RegistryReader& key, const std::vector<std::string>& names, bool fullString,
                      int x, int y,
                      const std::function<void(int x, int y, const std::string& line)>& draw);

/// One text-mode tick: `lines` emptied, then each shown reading's TextModeLine in the order
/// listed. An error ends the tick with the lines before it in `lines`.
void ReadTextModeLines(RegistryReader& key, const std::vector<std::string>& names, bool fullString,
                       std::vector<std::string>& lines);

} // namespace corvatine

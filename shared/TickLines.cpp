#include "shared/TickLines.h"

#include "sensors/SensorFeed.h"
#include "shared/Screen.h"
#include "shared/ScreenLine.h"

namespace corvatine {

bool IsShownReading(const std::string& valueName) { return valueName.starts_with('V'); }

bool GraphLineShows(int x, int y) { return x < kScreenWidth && y < kScreenHeight; }

void ForEachGraphLine(RegistryReader& key, const std::vector<std::string>& names, bool fullString,
                      int x, int y,
                      const std::function<void(int x, int y, const std::string& line)>& draw) {
    std::string line;
    for (const std::string& name : names) {
        if (!IsShownReading(name)) {
            continue;
        }
        FormatSensorLineInto(key, name, fullString, ' ', line);
        if (GraphLineShows(x, y)) {
            draw(x, y, line);
        }
        y += kLineSpacing;
    }
}

void ReadTextModeLines(RegistryReader& key, const std::vector<std::string>& names, bool fullString,
                       std::vector<std::string>& lines) {
    lines.clear();
    for (const std::string& name : names) {
        if (IsShownReading(name)) {
            lines.push_back(TextModeLine(FormatSensorLine(key, name, fullString, '[')));
        }
    }
}

} // namespace corvatine

#include "shared/TickLines.h"

#include "sensors/SensorFeed.h"
#include "shared/Screen.h"
#include "shared/ScreenLine.h"

namespace corvatine {

namespace {

/// A reading as a tick shows it.
struct ReadReading {
    std::string_view text;
    ReadingLevel level = ReadingLevel::Normal;
};

/// Reads reading `index`: its text as the screen shows it (in `converted` where the unit
/// changes it) and its level, kept for the next tick.
ReadReading Read(TickReadings& readings, std::size_t index, std::string& converted) {
    const std::string& name = readings.names[index];
    ReadReading read{ReadSensorText(readings.key, name)};
    TrackedLevel& tracked = readings.levels[index];
    if (tracked.valueName != name) {
        tracked = {name, ReadingLevel::Normal};
    }
    ReadingLevel level = ReadingLevel::Normal;
    if (index < readings.shown.size() &&
        (readings.shown[index].warning || readings.shown[index].critical)) {
        if (const std::optional<double> number = LeadingNumber(read.text)) {
            const ShownReading& shown = readings.shown[index];
            level = NextLevel(*number, shown.warning, shown.critical, tracked.level);
        }
    }
    if (readings.key.Alarmed(name)) {
        level = ReadingLevel::Critical;
    }
    tracked.level = level;
    read.level = level;
    // Thresholds hold in the unit the source gives, so the text changes only after.
    if (readings.units == TemperatureUnit::Fahrenheit && FahrenheitText(read.text, converted)) {
        read.text = converted;
    }
    return read;
}

std::string_view ScreenName(const TickReadings& readings, std::size_t index) {
    return index < readings.shown.size() ? std::string_view(readings.shown[index].screenName)
                                         : std::string_view();
}

void MatchLevels(TickReadings& readings) {
    if (readings.levels.size() != readings.names.size()) {
        readings.levels.resize(readings.names.size());
    }
}

} // namespace

bool IsShownReading(const std::string& valueName) { return valueName.starts_with('V'); }

bool GraphLineShows(int x, int y) { return x < kScreenWidth && y < kScreenHeight; }

std::string_view TextModeMark(ReadingLevel level) {
    switch (level) {
    case ReadingLevel::Normal:
        break;
    case ReadingLevel::Warning:
        return "*";
    case ReadingLevel::Critical:
        return "!";
    }
    return {};
}

void ForEachGraphLine(
    TickReadings& readings, bool fullString, int x, int y,
    const std::function<void(int x, int y, const std::string& line, ReadingLevel level)>& draw) {
    MatchLevels(readings);
    std::string line;
    std::string converted;
    for (std::size_t i = 0; i < readings.names.size(); ++i) {
        const std::string& name = readings.names[i];
        if (!IsShownReading(name)) {
            continue;
        }
        const ReadReading read = Read(readings, i, converted);
        ComposeSensorLine({name, ScreenName(readings, i), read.text, {}}, fullString, ' ', line);
        if (GraphLineShows(x, y)) {
            draw(x, y, line, read.level);
        }
        y += kLineSpacing;
    }
}

void ReadTextModeLines(TickReadings& readings, bool fullString, std::vector<std::string>& lines) {
    MatchLevels(readings);
    lines.clear();
    std::string line;
    std::string converted;
    for (std::size_t i = 0; i < readings.names.size(); ++i) {
        const std::string& name = readings.names[i];
        if (!IsShownReading(name)) {
            continue;
        }
        const ReadReading read = Read(readings, i, converted);
        ComposeSensorLine({name, ScreenName(readings, i), read.text, TextModeMark(read.level)},
                          fullString, '[', line);
        lines.push_back(TextModeLine(line));
    }
}

} // namespace corvatine

#pragma once

#include "sensors/Registry.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvatine {

/// Where EVEREST publishes its sensor readings, below HKEY_CURRENT_USER.
inline constexpr char kSensorKeyPath[] = "Software\\Lavalys\\EVEREST\\SensorValues";

/// Width of a display line, in characters.
inline constexpr std::size_t kSensorLineWidth = 12;

/// A sensor value that cannot be shown: not a string, or changed while it was read.
class SensorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Characters in a line, as the line rule counts them: a well-formed UTF-8 sequence is
/// one character, and so is each byte of anything else.
std::size_t CountCharacters(std::string_view text);

/// `text` without its first `count` characters, counted as CountCharacters counts them.
std::string_view DropCharacters(std::string_view text, std::size_t count);

/// The identifier a value's line shows: its name without the first six characters
/// ("TCPU" of "Value.TCPU").
std::string_view SensorIdentifier(std::string_view valueName);

/// Opens the sensor key read-only and lists its value names into names (emptied first).
/// A missing key leaves names empty; it is not an error.
void OpenSensorSource(RegistryReader& key, std::vector<std::string>& names);

/// The text of a sensor value: its string data up to its first zero, in the reader's buffer
/// until the next read; empty when it is gone or holds no data. Throws SensorError.
std::string_view ReadSensorText(RegistryReader& key, const std::string& valueName);

/// What a display line is made of.
struct SensorLineParts {
    std::string_view valueName;
    /// The user's name for the reading, shown in place of its identifier; empty: none.
    std::string_view screenName;
    std::string_view value;
    /// Put first, counted in the line's width: text mode's mark of a reading past a threshold.
    std::string_view mark;
};

/// A display line of `parts`: the mark, the name (the screen name, else the identifier), and
/// the value, with filler between them up to the line width; without fullString, no name and
/// the value right-aligned. The "STIME" reading shows no identifier (a screen name still) and
/// two fillers after its value. Longer lines are never cut.
void ComposeSensorLine(const SensorLineParts& parts, bool fullString, char filler,
                       std::string& line);

/// The display line of one sensor value: the identifier (the name without its first six
/// characters) and the value's text, with filler between them up to the line width; without
/// fullString, the value alone right-aligned. Longer lines are never cut. Throws SensorError.
std::string FormatSensorLine(RegistryReader& key, const std::string& valueName, bool fullString,
                             char filler);
/// FormatSensorLine into `line`, reusing its room, so a tick allocates nothing per reading.
void FormatSensorLineInto(RegistryReader& key, const std::string& valueName, bool fullString,
                          char filler, std::string& line);

} // namespace corvatine

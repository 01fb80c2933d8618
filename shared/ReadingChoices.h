#pragma once

#include "settings/ProfileFile.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The user's choice of readings, kept in settings.ini's [SENSORS] section: which ones the
// screen shows and in what order, the names they go by there, their thresholds, the colours
// of a reading past one, and the unit of temperatures.
namespace corvatine {

inline constexpr char kSensorsSection[] = "SENSORS";
/// 0x00BBGGRR: amber and red.
inline constexpr std::uint32_t kDefaultWarningColour = 0x0000BFFF;
inline constexpr std::uint32_t kDefaultCriticalColour = 0x000000FF;

enum class TemperatureUnit { Celsius, Fahrenheit };

/// One threshold as the user set it: unset keeps the hardware's own limit, `none` means no
/// threshold at all, whatever the hardware says.
struct ThresholdChoice {
    bool set = false;
    std::optional<double> value;

    bool operator==(const ThresholdChoice&) const = default;
    /// What holds: the user's value when set, else the hardware's.
    std::optional<double> Or(std::optional<double> hardware) const {
        return set ? value : hardware;
    }
};

/// What the user chose for one reading; the defaults leave it as its source gives it.
struct ReadingChoice {
    /// Empty: the source's own screen name.
    std::string screenName;
    ThresholdChoice warning;
    ThresholdChoice critical;

    bool operator==(const ReadingChoice&) const = default;
    bool IsDefault() const { return *this == ReadingChoice{}; }
};

struct ReadingChoices {
    /// The readings shown, by key or name as the "show" key lists them, in upper case;
    /// nothing: the source's default choice.
    std::optional<std::vector<std::string>> shown;
    /// By the reading's key in upper case; only readings the file says something of.
    std::map<std::string, ReadingChoice> readings;
    std::uint32_t warningColour = kDefaultWarningColour;
    std::uint32_t criticalColour = kDefaultCriticalColour;
    TemperatureUnit units = TemperatureUnit::Celsius;

    /// The choice for the reading of `key`, in any case; the default one when there is none.
    const ReadingChoice& For(std::string_view key) const;
};

/// Reads [SENSORS]: "show", "name.<key>", "warning.<key>", "critical.<key>" for every
/// reading the section names, "warning-colour", "critical-colour" (0x00BBGGRR in decimal, as
/// [FONT]'s color) and "units" (celsius or fahrenheit). A value not understood keeps its
/// default.
ReadingChoices LoadReadingChoices(const ProfileFileText& file);

/// The [SENSORS] lines that store a choice: "show" with the keys of `shown`, and of the
/// readings of `choices` (key, choice) each that has a choice, or had one in `before` (so
/// that a choice undone is undone in the file too), with its three lines. A key that cannot be an
/// INI key (it holds "=" or a line break, or starts with "[") gets no lines; its reading keeps the
/// source's name and thresholds.
class StoredReadingChoices {
public:
    StoredReadingChoices(const std::vector<std::string>& shown,
                         const std::vector<std::pair<std::string, ReadingChoice>>& choices,
                         const ReadingChoices& before);
    /// For StoreProfileStrings; valid while this object lives.
    std::vector<ProfileEntry> Entries() const;

private:
    std::vector<std::pair<std::string, std::string>> lines_;
};

/// A threshold as the settings file writes it: the shortest text that reads back the same.
std::string ThresholdText(const ThresholdChoice& threshold);
/// A threshold as the user types it ("80", "1.35", "none", empty for the hardware's), or
/// nothing when it is no number.
std::optional<ThresholdChoice> ParseThreshold(std::string_view text);

} // namespace corvatine

#pragma once

#include "unicode/AsciiCase.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvatine {

/// One reading a source offers, whether the screen shows it or not.
struct OfferedReading {
    /// What the settings name it by, whatever it is called on the screen: a live reading's
    /// key ("nct6798/fan2"), a registry value's identifier ("TCPU" of "Value.TCPU").
    std::string key;
    /// The sensor key's value that carries its text while it is shown ("Value.CPUFAN").
    std::string valueName;
    /// Its name on the screen before the user gives it one of their own.
    std::string screenName;
    /// Empty where the catalog reads the label only when asked (ReadingsCatalog::Label).
    std::string label;
    /// The chip it is read from; empty where the source names none.
    std::string chip;
    /// The hardware's own limits, where it tells them: the thresholds until the user sets
    /// others.
    std::optional<double> warning;
    std::optional<double> critical;
};

/// Everything a source of readings offers on this machine, beside the few its sensor key
/// shows: what a dialog lists for the user to choose from.
class ReadingsCatalog {
public:
    virtual ~ReadingsCatalog() = default;
    /// Every reading, in the source's order. Listed once; it does not change.
    virtual const std::vector<OfferedReading>& Offered() const = 0;
    /// The readings the sensor key's values hold from now on, in this order (places in
    /// Offered()); nothing: the source's own default choice. The key's value names are to
    /// be listed again after.
    virtual void Show(const std::optional<std::vector<std::size_t>>& which) = 0;
    /// The readings whose texts are to be kept up to date from now on beside those shown,
    /// such as the rows a dialog has on the screen; empty when nobody looks.
    virtual void Watch(const std::vector<std::size_t>& which) = 0;
    /// The label of Offered()[which]: a source whose labels each cost a read gives them
    /// when asked, so that a list of thousands opens at once.
    virtual std::string Label(std::size_t which) { return Offered()[which].label; }
    /// The latest text of Offered()[which], never waiting for the hardware: empty while it is
    /// neither shown nor watched, or before its first read.
    virtual std::string LiveText(std::size_t which) = 0;
};

/// Where each reading of `catalog` is, by its value's name in upper case: the sensor key's
/// names matched as the registry matches them.
inline std::map<std::string, std::size_t> OfferedByValueName(const ReadingsCatalog& catalog) {
    std::map<std::string, std::size_t> places;
    for (std::size_t which = 0; which < catalog.Offered().size(); ++which) {
        places.emplace(AsciiUpperCopy(catalog.Offered()[which].valueName), which);
    }
    return places;
}

} // namespace corvatine

#pragma once

#include "sensors/ForeignReadings.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvatine {

/// Compares value names without regard to case, as the registry does.
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

/// Readings laid out as the sensor key: a "Label.<id>" value with the label and a
/// "Value.<id>" value with the text, for each reading in its order.
class SensorKeyTable {
public:
    /// Lists `readings` instead of what was listed.
    void Set(const std::vector<SourceReading>& readings);
    /// Keeps the listing, each text N/A: the source has gone.
    void MarkGone();
    const std::vector<std::string>& Names() const { return names_; }
    bool Empty() const { return names_.empty(); }
    /// The data of a listed value, or nothing.
    std::optional<std::string_view> Find(std::string_view name) const;

private:
    std::vector<std::string> names_;
    std::map<std::string, std::string, NoCaseLess> data_;
};

/// The readings of `all` whose identifiers `shown` names, in the order named (nothing:
/// all of them).
std::vector<SourceReading> ChosenReadings(const std::vector<SourceReading>& all,
                                          const std::optional<std::vector<std::string>>& shown);

/// What a small screen shows of a big sensor tree when the user chose nothing, at most
/// four lines besides the system's figures: TCPU, TGPU, FCPU or else the first fan turning
/// now, and VCPU, those there are.
std::vector<SourceReading> DefaultReadings(const std::vector<SourceReading>& all);

} // namespace corvatine

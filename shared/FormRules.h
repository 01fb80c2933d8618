#pragma once

#include "shared/Screen.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

namespace corvatine {

/// The top-left corner of a window whose frame, title bar and borders included, is
/// `frameWidth` x `frameHeight`, centred on `desktop` (all monitors together) and never off
/// its top or left edge.
std::pair<int, int> CentredFramePlace(const ScreenRect& desktop, int frameWidth, int frameHeight);

/// The text of an X or Y box read as a decimal integer with an optional sign, blanks around
/// it allowed; nothing when it is not one or does not fit an int.
std::optional<int> DecimalInteger(std::u16string_view text);

/// What a typed X or Y box counts as while it is typed into: its number, unclamped, or
/// `minimum` for a text that is no number.
int SpinEditValue(std::u16string_view text, int minimum);

/// The font box's list: "Default" and the installed families, each once (`installed` lists
/// them in order, so repeats are neighbours), sorted without regard to case by `lessIgnoringCase`.
template <typename List, typename Less>
List FontList(const List& installed, typename List::value_type defaultEntry,
              Less lessIgnoringCase) {
    List list;
    list.push_back(std::move(defaultEntry));
    const typename List::value_type* previous = nullptr;
    for (const auto& family : installed) {
        if (previous == nullptr || family != *previous) {
            list.push_back(family);
        }
        previous = &family;
    }
    std::stable_sort(list.begin(), list.end(), lessIgnoringCase);
    return list;
}

} // namespace corvatine

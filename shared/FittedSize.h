#pragma once

#include <functional>
#include <vector>

namespace corvatine {

/// The largest size from `wanted` down to 1 at which `fits` holds, for a text that, fitting
/// at one size, fits at every smaller one; 1 when it fits at none.
int LargestFittingSize(int wanted, const std::function<bool(int)>& fits);

/// `text` ten times, its digits (as `isDigit` tells them) all "0", then all "1", and so on.
/// Where a face's digits are all as wide (as most faces' are), between them they reach as far
/// as any text of the same format with other digits, such as another time of day. The first
/// is the text's shape: two times of one format have the same.
template <typename String, typename IsDigit>
std::vector<String> WithEachDigit(const String& text, IsDigit isDigit) {
    std::vector<String> texts;
    for (char digit = '0'; digit <= '9'; ++digit) {
        String alike = text;
        for (auto& character : alike) {
            if (isDigit(character)) {
                character = static_cast<typename String::value_type>(digit);
            }
        }
        texts.push_back(std::move(alike));
    }
    return texts;
}

} // namespace corvatine

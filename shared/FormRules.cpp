/*
 * Works out window placement and reads numbers typed into X and Y boxes. SpinEditValue relies on
 * DecimalInteger, which strips blanks, takes one optional sign, then accepts digits only.
 */
#include "shared/FormRules.h"

#include <limits>

namespace corvatine {

namespace {

// The blanks a box's text may have around its number: Unicode's white space.
bool IsBlank(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace

std::pair<int, int> CentredFramePlace(const ScreenRect& desktop, int frameWidth, int frameHeight) {
    // A 1000-wide frame on an 800-wide desktop at x 0 gives -100, raised to 0, so the overhang
    // falls on the right.
    return {std::max(0, desktop.x + (desktop.width - frameWidth) / 2),
            std::max(0, desktop.y + (desktop.height - frameHeight) / 2)};
}

std::optional<int> DecimalInteger(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    bool negative = false;
    // Only one sign is taken; a second one fails the digit check below.
    if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    // Empty, all-blank or sign-only text ends here.
    if (text.empty()) {
        return std::nullopt;
    }
    long long value = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c - u'0');
        // Checked at each digit so that value cannot overflow; 2147483648 passes because, negated,
        // it is the smallest int.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

int SpinEditValue(std::u16string_view text, int minimum) {
    return DecimalInteger(text).value_or(minimum);
}

} // namespace corvatine

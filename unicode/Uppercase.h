#pragma once

namespace corvatine {

/// The simple uppercase mapping of a character of the Basic Multilingual Plane (ä gives Ä,
/// ǆ and ǅ give Ǆ), the way the Windows registry matches names: it uppercases both with a
/// table of its own, which this one stands in for. Every other character is its own.
char32_t SimpleUppercase(char32_t character);

} // namespace corvatine

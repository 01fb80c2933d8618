/*
 * Turns the shared rule's UTF-32 characters into Qt's UTF-16, by explicit length, not terminator.
 */
#include "qt/TextLines.h"

namespace corvatine {

QString ScreenLine(std::string_view line) {
    const std::u32string characters = ScreenLineCharacters(line);
    return QString::fromUcs4(characters.data(), static_cast<qsizetype>(characters.size()));
}

} // namespace corvatine

#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace corvatine {

/// A file name as the settings file holds it (bytes, as the system takes them) in a
/// QString that gives the bytes back unchanged: well-formed UTF-8 is decoded, and each other
/// byte b becomes the lone surrogate U+DC00 + b, which no decoded text can hold.
QString PathTextFromBytes(std::string_view bytes);

/// The bytes of a file name made by PathTextFromBytes, or typed or picked as text (UTF-8).
std::string PathBytesFromText(const QString& text);

} // namespace corvatine

#include "display/TextLines.h"

#include <algorithm>

namespace corvatine {

std::string TextModeLine(std::string line) {
    std::replace(line.begin(), line.end(), '[', ' ');
    return line;
}

} // namespace corvatine

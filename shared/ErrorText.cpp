#include "shared/ErrorText.h"

namespace corvatine {

std::u16string ErrorBoxText(std::u16string message) {
    if (!message.empty() && message.back() > u'.') {
        message.push_back(u'.');
    }
    return message;
}

} // namespace corvatine

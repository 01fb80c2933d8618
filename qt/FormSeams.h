#pragma once

#include "app/TscrForm.h"
#include "qt/ErrorBox.h"
#include "qt/NotificationArea.h"
#include "qt/QtDialogs.h"

#include <ctime>
#include <functional>
#include <memory>

namespace corvatine {

/// Everything the window takes from the world outside it, so tests can stand in for it.
struct FormSeams {
    /// What the form itself takes: the registry, the settings file, the frame output.
    FormSources sources;
    /// The local time of day, for the clock.
    std::function<std::tm()> localTime;
    /// Dots per inch of the screen, for text sizes given in points.
    std::function<double()> screenDpi;
    std::shared_ptr<Dialogs> dialogs;
    /// Null: errors are shown in message boxes.
    std::shared_ptr<ErrorReporter> errors;
    std::shared_ptr<NotificationArea> notificationArea;
};

/// The seams of the real program on the user's desktop.
FormSeams DesktopSeams();

} // namespace corvatine

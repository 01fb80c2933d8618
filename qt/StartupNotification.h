#pragma once

#include <string>

namespace corvatine {

/// The message that ends the startup notification `id`, as the freedesktop.org
/// startup-notification protocol writes it: the value quoted, its quotes and backslashes
/// escaped.
std::string StartupRemoveMessage(const std::string& id);

/// Ends the launcher's startup notification `id` (its busy cursor, its "starting" entry)
/// on the X display `display` (empty: $DISPLAY), for a start that opens no window of its
/// own. Qt ends it when a window shows; a start that hands over to the running instance
/// shows none. Does nothing for an empty id.
void EndStartupNotification(const std::string& display, const std::string& id);

} // namespace corvatine

#pragma once

#include "shared/ErrorText.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace corvatine {

/// The shared ErrorBoxText rule on Qt's strings.
QString ErrorBoxText(const QString& message);

/// Where handler errors are shown. The window owns one; tests substitute a recorder.
class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    virtual void showError(const QString& message) = 0;
    /// Shows the error, then calls `afterwards` once the user has seen it; by default, where
    /// nothing waits for the user, at once.
    virtual void showErrorThen(const QString& message, const std::function<void()>& afterwards) {
        showError(message);
        afterwards();
    }
};

/// Shows each error in a message box captioned with the application title, modal to the
/// window and centred over it.
/// The box does not block the caller, so timers keep ticking while it is open; a tick
/// that fails every second would otherwise pile up a box a second, so a text that
/// is already on screen is not shown again until its box is closed.
class MessageBoxReporter : public ErrorReporter {
public:
    explicit MessageBoxReporter(QWidget* parent) : parent_(parent) {}
    void showError(const QString& message) override;
    /// `afterwards` runs when the box of that text, new or already open, is closed.
    void showErrorThen(const QString& message, const std::function<void()>& afterwards) override;

private:
    QWidget* parent_;
    QStringList open_;
};

} // namespace corvatine

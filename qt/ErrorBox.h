#pragma once

#include "shared/ErrorText.h"

#include <QString>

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
/// window and centred over it. The box does not block the caller, so timers keep ticking
/// while it is open (the form shows a message once while its box is open).
class MessageBoxReporter : public ErrorReporter {
public:
    explicit MessageBoxReporter(QWidget* parent) : parent_(parent) {}
    void showError(const QString& message) override;
    /// `afterwards` runs when the box is closed.
    void showErrorThen(const QString& message, const std::function<void()>& afterwards) override;

private:
    QWidget* parent_;
};

} // namespace corvatine

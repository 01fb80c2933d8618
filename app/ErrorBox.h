#pragma once

#include "shared/ErrorText.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace corvatine {

/// The shared ErrorBoxText rule on Qt's strings.
QString ErrorBoxText(const QString& message);

/// Where handler errors are shown. The window owns one; tests substitute a recorder.
class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    virtual void showError(const QString& message) = 0;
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

private:
    QWidget* parent_;
    QStringList open_;
};

} // namespace corvatine

#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QWidget;

namespace corvatine {

class ReadingsDialog;

/// The dialogs the window opens. Tests answer them through a substitute.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    /// The colour dialog preset with `initial`; nothing when cancelled.
    virtual std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial) = 0;
    /// The open-picture dialog; the full path of the chosen file, nothing when cancelled.
    virtual std::optional<QString> choosePicture(QWidget* parent) = 0;
    /// The readings dialog, editing `dialog`; whether it was closed with OK.
    virtual bool editReadings(QWidget* parent, ReadingsDialog& dialog) = 0;
};

/// The dialogs a user sees: Qt's colour dialog, a file dialog with a picture preview and the
/// readings dialog.
class DesktopDialogs : public Dialogs {
public:
    std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial) override;
    std::optional<QString> choosePicture(QWidget* parent) override;
    bool editReadings(QWidget* parent, ReadingsDialog& dialog) override;
};

/// The open-picture dialog's filter: two entries, one a pattern each.
QStringList PictureFilters();

} // namespace corvatine

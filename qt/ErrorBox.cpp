#include "qt/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

namespace corvatine {

QString ErrorBoxText(const QString& message) {
    return QString::fromStdU16String(ErrorBoxText(message.toStdU16String()));
}

void MessageBoxReporter::showError(const QString& message) { showErrorThen(message, {}); }

void MessageBoxReporter::showErrorThen(const QString& message,
                                       const std::function<void()>& afterwards) {
    auto* box = new QMessageBox(QMessageBox::Critical, QApplication::applicationDisplayName(),
                                ErrorBoxText(message), QMessageBox::Ok, parent_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Modal to the window alone: the notification icon, a window of its own, must go on
    // taking its double-click while a box is open.
    box->setWindowModality(Qt::WindowModal);
    if (afterwards) {
        QObject::connect(box, &QMessageBox::finished, parent_, afterwards);
    }
    // Shown once the event loop runs: an error of start-up comes before the window is on
    // screen, and a box shown then would be covered by the window appearing after it.
    QMetaObject::invokeMethod(box, &QWidget::show, Qt::QueuedConnection);
}

} // namespace corvatine

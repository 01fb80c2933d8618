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
    const QString text = ErrorBoxText(message);
    if (open_.contains(text)) {
        if (afterwards) {
            for (QMessageBox* open : parent_->findChildren<QMessageBox*>()) {
                if (open->text() == text) {
                    QObject::connect(open, &QMessageBox::finished, parent_, afterwards);
                }
            }
        }
        return;
    }
    open_.append(text);
    auto* box = new QMessageBox(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                                QMessageBox::Ok, parent_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Modal to the window alone: the notification icon, a window of its own, must go on
    // taking its double-click while a box is open.
    box->setWindowModality(Qt::WindowModal);
    QObject::connect(box, &QMessageBox::finished, box, [this, text] { open_.removeOne(text); });
    if (afterwards) {
        QObject::connect(box, &QMessageBox::finished, parent_, afterwards);
    }
    // Shown once the event loop runs: an error of start-up comes before the window is on
    // screen, and a box shown then would be covered by the window appearing after it.
    QMetaObject::invokeMethod(box, &QWidget::show, Qt::QueuedConnection);
}

} // namespace corvatine

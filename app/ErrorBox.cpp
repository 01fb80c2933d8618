#include "app/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

namespace corvatine {

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) {
        return message + QLatin1Char('.');
    }
    return message;
}

void MessageBoxReporter::showError(const QString& message) {
    const QString text = ErrorBoxText(message);
    if (open_.contains(text)) {
        return;
    }
    open_.append(text);
    auto* box = new QMessageBox(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                                QMessageBox::Ok, parent_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    QObject::connect(box, &QMessageBox::finished, box, [this, text] { open_.removeOne(text); });
    box->show();
}

} // namespace corvatine

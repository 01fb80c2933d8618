#include "qt/QtDialogs.h"

#include "qt/PictureImage.h"
#include "qt/ReadingsWindow.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPixmap>

namespace corvatine {

QStringList PictureFilters() {
    return {QStringLiteral("JPEG Image File (*.jpg)"), QStringLiteral("JPEG Image File (*.jpeg)")};
}

std::optional<QColor> DesktopDialogs::chooseColor(QWidget* parent, const QColor& initial) {
    // Qt's colour dialog always shows its full colour field and accepts any colour.
    const QColor chosen = QColorDialog::getColor(initial, parent);
    if (!chosen.isValid()) {
        return std::nullopt;
    }
    return chosen;
}

namespace {

constexpr int kPreviewSize = 176;

void ShowPreview(QLabel* preview, const QString& path) {
    preview->clear();
    QFileInfo info(path);
    if (!info.isFile()) {
        return;
    }
    try {
        const QImage picture = DecodeJpegPreview(QFile::encodeName(path).toStdString(),
                                                 QSize(kPreviewSize, kPreviewSize));
        preview->setPixmap(QPixmap::fromImage(picture.scaled(
            kPreviewSize, kPreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } catch (const std::exception& error) {
        preview->setText(QString::fromLocal8Bit(error.what()));
    }
}

} // namespace

std::optional<QString> DesktopDialogs::choosePicture(QWidget* parent) {
    QFileDialog dialog(parent);
    // Qt's own dialog, since a platform dialog has no room for the preview pane.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // A typed name of a file that does not exist comes back as typed; opening it then
    // reports the error, as for any file that is not a readable picture.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(PictureFilters());

    auto* preview = new QLabel(&dialog);
    preview->setFixedSize(kPreviewSize, kPreviewSize);
    preview->setAlignment(Qt::AlignCenter);
    preview->setWordWrap(true);
    preview->setFrameShape(QFrame::StyledPanel);
    auto* readOnly = new QCheckBox(QFileDialog::tr("Open as &read-only"), &dialog);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
        grid->addWidget(readOnly, grid->rowCount(), 0, 1, grid->columnCount());
    }
    // The highlighted file changes by the mouse, the keys, or as the typed name reaches a
    // file; the dialog signals only the first two, its views' selections all three.
    auto previewHighlighted = [&dialog, preview] {
        const QStringList files = dialog.selectedFiles();
        ShowPreview(preview, files.isEmpty() ? QString() : files.constFirst());
    };
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, previewHighlighted);
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
        if (view->selectionModel() != nullptr) {
            QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged,
                             preview, previewHighlighted);
        }
    }

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
}

bool DesktopDialogs::editReadings(QWidget* parent, ReadingsDialog& dialog) {
    qt::ReadingsWindow window(dialog, parent);
    return window.exec() == QDialog::Accepted;
}

} // namespace corvatine

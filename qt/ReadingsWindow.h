#pragma once

#include "app/ReadingsDialog.h"

#include <QAbstractTableModel>
#include <QDialog>

class QTableView;
class QTimer;

namespace corvatine::qt {

/// The readings dialog's rows as a table a view shows: one row each, a check box in the
/// first column, the name and the thresholds editable, the live texts refreshed on demand.
class ReadingsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReadingsTableModel(ReadingsDialog& dialog, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /// Moves a row one place up (-1) or down (+1); its place now.
    int move(int row, int by);
    /// The live texts of rows `first` to `last` may have changed.
    void refreshLiveTexts(int first, int last);

private:
    ReadingsDialog& dialog_;
};

/// The readings dialog on Qt.
class ReadingsWindow : public QDialog {
    Q_OBJECT
public:
    ReadingsWindow(ReadingsDialog& dialog, QWidget* parent);

    QTableView* table() const { return table_; }
    /// Watches the rows on the screen now and shows their latest texts: once a second.
    void refreshVisibleRows();

private:
    void moveSelected(int by);

    ReadingsDialog& dialog_;
    ReadingsTableModel model_;
    QTableView* table_;
    QTimer* refresh_;
};

} // namespace corvatine::qt

/*
 * Shows the rows of a ReadingsDialog in a table and hands each edit straight back to it. The model
 * keeps no copy of the rows: a view's reads and writes go through to the dialog, and the model
 * then announces the cells touched so that the view draws them again. The window holds the model
 * and the table over it, and turns its two move buttons into row moves. A timer tells the dialog
 * which rows are on the screen and has their live texts read anew.
 */
#include "qt/ReadingsWindow.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace corvatine::qt {
namespace {

// A table column's number is the enumerator's value, so the order of the enumerators is the order
// of the columns.
ReadingsColumn ColumnAt(int column) { return static_cast<ReadingsColumn>(column); }

QString Text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

/// Rows measured for the columns' widths: enough for the usual texts, few enough that a
/// machine with thousands of readings opens the dialog at once.
constexpr int kRowsMeasured = 64;

} // namespace

// Only a reference is held, so the dialog must outlive the model.
ReadingsTableModel::ReadingsTableModel(ReadingsDialog& dialog, QObject* parent)
    : QAbstractTableModel(parent), dialog_(dialog) {}

// A valid parent is a cell, and cells of a flat table have no children.
int ReadingsTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(dialog_.size());
}

int ReadingsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kReadingsColumnCount);
}

// The check box column answers the check state alone, so no text stands beside the box. The other
// columns give the same text for display and for editing, so an editor opens on what the cell
// showed. An empty value leaves every other role to the view's defaults.
QVariant ReadingsTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    const ReadingsColumn column = ColumnAt(index.column());
    if (column == ReadingsColumn::Shown) {
        return role == Qt::CheckStateRole
                   ? QVariant(dialog_.isShown(row) ? Qt::Checked : Qt::Unchecked)
                   : QVariant();
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        return Text(dialog_.cellText(row, column));
    }
    return {};
}

bool ReadingsTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid()) {
        return false;
    }
    const auto row = static_cast<std::size_t>(index.row());
    const ReadingsColumn column = ColumnAt(index.column());
    bool changed = false;
    if (column == ReadingsColumn::Shown && role == Qt::CheckStateRole) {
        dialog_.setShown(row, value.value<Qt::CheckState>() == Qt::Checked);
        // `setShown` reports no outcome here, so a click counts as a change even if the state was
        // the same.
        changed = true;
    } else if (role == Qt::EditRole && ReadingsDialog::isEditable(column)) {
        // The dialog decides whether the typed text is taken; on false nothing is announced and
        // the edit is reported as refused.
        changed = dialog_.setCellText(row, column, value.toString().toStdString());
    }
    if (changed) {
        emit dataChanged(index, index);
    }
    return changed;
}

Qt::ItemFlags ReadingsTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const ReadingsColumn column = ColumnAt(index.column());
    if (column == ReadingsColumn::Shown) {
        flags |= Qt::ItemIsUserCheckable;
    } else if (ReadingsDialog::isEditable(column)) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

QVariant ReadingsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return QString::fromUtf8(ReadingsColumnCaption(ColumnAt(section)));
}

// Only the sign of `by` counts, and a row outside the table, such as -1, comes back as it was. A
// row the dialog leaves in place announces nothing.
int ReadingsTableModel::move(int row, int by) {
    if (row < 0 || row >= rowCount()) {
        return row;
    }
    const auto from = static_cast<std::size_t>(row);
    const std::size_t to = by < 0 ? dialog_.moveUp(from) : dialog_.moveDown(from);
    if (to != from) {
        // The two rows that traded places are announced as changed cells, not as a row move: row 3
        // moved up gives from 3, to 2, top 2, so rows 2 and 3 are drawn again.
        const int top = static_cast<int>(std::min(from, to));
        emit dataChanged(index(top, 0), index(top + 1, columnCount() - 1));
    }
    return static_cast<int>(to);
}

// Kept to the one live column, so an editor open in another column is not reloaded under the
// user's typing.
void ReadingsTableModel::refreshLiveTexts(int first, int last) {
    const int now = static_cast<int>(ReadingsColumn::Now);
    emit dataChanged(index(first, now), index(last, now), {Qt::DisplayRole});
}

ReadingsWindow::ReadingsWindow(ReadingsDialog& dialog, QWidget* parent)
    : QDialog(parent), dialog_(dialog), model_(dialog), table_(new QTableView(this)),
      refresh_(new QTimer(this)) {
    setWindowTitle(QString::fromUtf8(kReadingsDialogTitle));

    table_->setModel(&model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::SelectedClicked);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* header = table_->horizontalHeader();
    // Must be set before the columns are measured on the next line, or that would go by Qt's own
    // larger sample of rows.
    header->setResizeContentsPrecision(kRowsMeasured);
    table_->resizeColumnsToContents();
    // Room for the longest texts the narrow columns take, whatever the first rows hold.
    const QFontMetrics metrics = table_->fontMetrics();
    const std::pair<ReadingsColumn, const char*> widest[] = {{ReadingsColumn::Name, "WWWWWW"},
                                                             {ReadingsColumn::Now, "-00.00W"},
                                                             {ReadingsColumn::Warning, "-000.00"},
                                                             {ReadingsColumn::Critical, "-000.00"}};
    // Widens only: a sample text 50 pixels wide with average characters of 7 asks for 64, and a
    // column already at 80 stays at 80.
    for (const auto& [column, text] : widest) {
        const int section = static_cast<int>(column);
        header->resizeSection(section,
                              std::max(header->sectionSize(section),
                                       metrics.horizontalAdvance(QString::fromLatin1(text)) +
                                           2 * metrics.averageCharWidth()));
    }
    header->setSectionResizeMode(static_cast<int>(ReadingsColumn::Label), QHeaderView::Stretch);
    // Starts on the first row, so the move buttons have a row to act on at once.
    if (model_.rowCount() > 0) {
        table_->setCurrentIndex(model_.index(0, static_cast<int>(ReadingsColumn::Shown)));
    }

    auto* help = new QLabel(QString::fromUtf8(kReadingsHelpText), this);
    help->setWordWrap(true);
    auto* up = new QPushButton(QString::fromUtf8(kMoveUpText), this);
    auto* down = new QPushButton(QString::fromUtf8(kMoveDownText), this);
    // Push buttons in a QDialog are auto-default: Enter would press a focused move button instead
    // of the dialog's default one.
    up->setAutoDefault(false);
    down->setAutoDefault(false);
    connect(up, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveSelected(+1); });
    // These only set the dialog's result; the edits reached `dialog_` as they were made.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* moves = new QHBoxLayout;
    moves->addWidget(up);
    moves->addWidget(down);
    moves->addStretch();
    moves->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(help);
    layout->addWidget(table_);
    layout->addLayout(moves);
    resize(720, 420);

    refresh_->setInterval(1000);
    connect(refresh_, &QTimer::timeout, this, &ReadingsWindow::refreshVisibleRows);
    refresh_->start();
    // The first refresh runs from the event loop, after the constructor, instead of a full
    // interval later.
    QTimer::singleShot(0, this, &ReadingsWindow::refreshVisibleRows);
}

void ReadingsWindow::moveSelected(int by) {
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid()) {
        return;
    }
    const int row = model_.move(current.row(), by);
    // The selection stays at its row number when contents trade places, so it is moved along;
    // pressing again then carries the same reading further.
    table_->setCurrentIndex(model_.index(row, current.column()));
}

void ReadingsWindow::refreshVisibleRows() {
    if (model_.rowCount() == 0) {
        return;
    }
    // `rowAt` gives -1 where no row lies. With 5 rows in a viewport tall enough for 12, the bottom
    // finds none, so `last` becomes 4 and 5 rows are watched.
    const int first = std::max(0, table_->rowAt(0));
    int last = table_->rowAt(table_->viewport()->height() - 1);
    if (last < 0) {
        last = model_.rowCount() - 1;
    }
    dialog_.watchRows(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1));
    model_.refreshLiveTexts(first, last);
}

} // namespace corvatine::qt

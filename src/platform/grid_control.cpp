// The grid control.
#include "platform/grid.h"

#include <QHeaderView>
#include <QMetaObject>
#include <QScrollBar>
#include <algorithm>

namespace grid {

DataGrid::DataGrid(QWidget* parent) : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setWordWrap(false);
    setAlternatingRowColors(true);
    setTabKeyNavigation(false);
    // Fixed heights spare the view from measuring the contents of rows as they are added.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(fontMetrics().height());
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSortIndicatorShown(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int logical) { emit HeadClick(logical); });
    // While the slider is dragged the rows grow, and the end moves away
    // from it: where it was last moved tells.
    connect(verticalScrollBar(), &QAbstractSlider::sliderMoved, this,
            [this](int value) { draggedToEnd_ = value >= verticalScrollBar()->maximum(); });
    // If the slider is dragged to a maximum of 100 and new rows raise it to 200, the value no
    // longer equals the maximum, but the flag still says the end was meant. It is cleared for the
    // next drag.
    connect(verticalScrollBar(), &QAbstractSlider::sliderReleased, this, [this] {
        const bool end = draggedToEnd_ || verticalScrollBar()->value() == verticalScrollBar()->maximum();
        draggedToEnd_ = false;
        if (end)
            scrolledToEnd();
    });
    // This signal comes before the scroll bar takes its new value, so the call is queued to run
    // after the move is complete.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderToMaximum)
            QMetaObject::invokeMethod(this, &DataGrid::scrolledToEnd, Qt::QueuedConnection);
    });
}

// Ctrl+End goes to the last row the model knows, so the remaining rows must be fetched before the
// base class works out the target.
QModelIndex DataGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if (rows_ && action == MoveEnd && (modifiers & Qt::ControlModifier))
        rows_->FetchAll();
    return QTableView::moveCursor(action, modifiers);
}

void DataGrid::scrolledToEnd()
{
    if (!rows_ || rows_->AtEnd())
        return;
    // Fetching comes first, or the scroll would stop at the last row known until then.
    rows_->FetchAll();
    scrollToBottom();
}

void DataGrid::Bind(RowModel* rows)
{
    if (rows_ != rows) {
        // setModel makes a new selection model and does not delete the former one, which therefore
        // has to be noted before the call and deleted after it. The connection to currentChanged
        // is made anew for the same reason.
        QItemSelectionModel* old = selectionModel();
        setModel(rows);
        delete old;
        rows_ = rows;
        if (rows)
            rows->setGrowing(true);
        if (selectionModel())
            connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
                    [this](const QModelIndex& now, const QModelIndex& before) {
                        if (now != before)
                            emit RowColChange();
                    });
    }
    // Done even when the model is the same, so binding it again fits the columns and returns to
    // the first row.
    Refresh();
}

void DataGrid::Refresh()
{
    if (!rows_)
        return;
    fitColumns();
    scrollToTop();
    if (rows_->rowCount() > 0 && rows_->columnCount() > 0)
        setRow(0);
}

void DataGrid::fitColumns()
{
    // Each column as wide as its header and the first rows need, within limits.
    const QFontMetrics fm = fontMetrics();
    const QFontMetrics hfm = horizontalHeader()->fontMetrics();
    const int rows = std::min(rows_->rowCount(), 40);
    for (int c = 0; c < rows_->columnCount(); ++c) {
        // A header of 60 pixels asks for 84 and a text of 130 for 144, so the column gets 144. The
        // limits turn 34 into 48 and 500 into 320.
        int w = hfm.horizontalAdvance(rows_->FieldName(c)) + 24;
        for (int r = 0; r < rows; ++r)
            w = std::max(w, fm.horizontalAdvance(rows_->index(r, c).data().toString()) + 14);
        setColumnWidth(c, std::clamp(w, 48, 320));
    }
}

int DataGrid::Columns() const { return rows_ ? rows_->columnCount() : 0; }

int DataGrid::Row() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

void DataGrid::setRow(int row)
{
    if (!rows_ || row < 0 || row >= rows_->rowCount())
        return;
    // The current column is kept when the row changes, but held within the model: column 7 becomes
    // 4 if there are only 5 columns.
    const int column = std::max(0, currentIndex().isValid() ? currentIndex().column() : 0);
    const QModelIndex i = rows_->index(row, std::min(column, rows_->columnCount() - 1));
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace grid

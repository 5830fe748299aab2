#include "app/NoteListWidget.h"

#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <algorithm>

namespace velkaro {

NoteListWidget::NoteListWidget(int rowHeight, QWidget* parent)
    : QListView(parent), rowHeight_(std::max(1, rowHeight)) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void NoteListWidget::setModel(QAbstractItemModel* model) {
    QListView::setModel(model);
    // The scroll range follows the entry count at the next turn of the
    // event loop.
    if (model) connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { scheduleDelayedItemsLayout(); });
}

// The row at the top is kept here and handed to the scroll bar at the next
// turn of the event loop: setting the bar's range and value at every
// recorded note costs more than all the rest of appending it.
int NoteListWidget::topRow() const { return std::clamp(top_, 0, maxTop()); }

int NoteListWidget::maxTop() const { return std::max(0, count() - fullRows()); }

int NoteListWidget::fullRows() const { return std::max(1, viewport()->height() / rowHeight_); }

int NoteListWidget::rowAtY(int y) const {
    // Rounded down also above the viewport's top.
    return topRow() + (y >= 0 ? y / rowHeight_ : -((-y + rowHeight_ - 1) / rowHeight_));
}

int NoteListWidget::verticalOffset() const { return topRow() * rowHeight_; }

QRect NoteListWidget::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() || index.column() != 0)
        return {};
    return {0, (index.row() - topRow()) * rowHeight_, viewport()->width(), rowHeight_};
}

QModelIndex NoteListWidget::indexAt(const QPoint& p) const {
    if (p.x() < 0 || p.x() >= viewport()->width() || p.y() < 0) return {};
    const int row = rowAtY(p.y());
    return row < count() ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

void NoteListWidget::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.parent() != rootIndex()) return;
    const int row = index.row(), top = topRow(), rows = fullRows();
    int value = top;
    switch (hint) {
        case EnsureVisible:
            if (row < top)
                value = row;
            else if (row >= top + rows)
                value = row - rows + 1;
            break;
        case PositionAtTop: value = row; break;
        case PositionAtBottom: value = row - rows + 1; break;
        case PositionAtCenter: value = row - (rows - 1) / 2; break;
    }
    value = std::clamp(value, 0, maxTop());
    if (value == top_) return;
    top_ = value;
    viewport()->update();
    scheduleDelayedItemsLayout();
}

void NoteListWidget::doItemsLayout() { QAbstractItemView::doItemsLayout(); }

void NoteListWidget::updateGeometries() {
    const int top = topRow();
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, maxTop());
    bar->setPageStep(fullRows());
    bar->setSingleStep(1);
    bar->setValue(top);
    top_ = top;
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

QSize NoteListWidget::viewportSizeHint() const { return QAbstractItemView::viewportSizeHint(); }

// The user moved the scroll bar (or updateGeometries did). Repainted at the
// next turn of the event loop rather than moved at once.
void NoteListWidget::scrollContentsBy(int, int) {
    top_ = verticalScrollBar()->value();
    viewport()->update();
}

void NoteListWidget::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles) {
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void NoteListWidget::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    scheduleDelayedItemsLayout();
}

void NoteListWidget::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // Moves the current entry off the removed rows as QListView does; the
    // scroll range follows once they are gone (rowsRemoved).
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

QModelIndex NoteListWidget::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    const int n = count();
    if (n == 0) return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return model()->index(0, 0, rootIndex());
    const int row = current.row(), page = std::max(1, fullRows() - 1);
    int to = row;
    switch (cursorAction) {
        case MoveUp:
        case MovePrevious: to = row - 1; break;
        case MoveDown:
        case MoveNext: to = row + 1; break;
        case MoveHome: to = 0; break;
        case MoveEnd: to = n - 1; break;
        case MovePageUp: to = row - page; break;
        case MovePageDown: to = row + page; break;
        case MoveLeft:
        case MoveRight: break;
    }
    return model()->index(std::clamp(to, 0, n - 1), 0, rootIndex());
}

void NoteListWidget::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!selectionModel()) return;
    const QRect r = rect.normalized();
    int first = std::max(0, rowAtY(r.top()));
    const int last = std::min(count() - 1, rowAtY(r.bottom()));
    QItemSelection selection;
    if (first <= last && r.right() >= 0 && r.left() < viewport()->width()) {
        if (selectionMode() == SingleSelection) first = last;
        selection.select(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex()));
    }
    selectionModel()->select(selection, command);
}

QRegion NoteListWidget::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const QRect area = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex()) continue;
        const QRect rows(0, (range.top() - topRow()) * rowHeight_, area.width(),
                         (range.bottom() - range.top() + 1) * rowHeight_);
        region += rows.intersected(area);
    }
    return region;
}

void NoteListWidget::paintEvent(QPaintEvent* e) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const bool enabled = state & QStyle::State_Enabled;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    QPainter painter(viewport());
    const int first = std::max(0, rowAtY(e->rect().top()));
    const int last = std::min(count() - 1, rowAtY(e->rect().bottom()));
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        option.state = state;
        if (selectionModel() && selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
        if (enabled) {
            const bool itemEnabled = model()->flags(index) & Qt::ItemIsEnabled;
            option.state.setFlag(QStyle::State_Enabled, itemEnabled);
            option.palette.setCurrentColorGroup(itemEnabled ? QPalette::Normal : QPalette::Disabled);
        }
        if (focus && index == current) option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

}  // namespace velkaro

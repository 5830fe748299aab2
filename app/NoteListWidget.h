#pragma once
#include <QListView>

namespace velkaro {

// The list box of the notes: a list view whose rows all have one height,
// laid out by arithmetic. It shows a model (the melody's NoteListModel) and
// keeps nothing of its own. QListView, uniform item sizes or not, lays out
// every row again after each insertion or removal and before the next
// selection or scroll, which makes recording into a long list cost time in
// proportion to its length (about 6 ms a recorded note at 100,000 entries,
// 50 ms at 1,000,000); here a change costs the same at any length. It
// scrolls by whole rows, has no horizontal scrolling (an entry wider than
// the box is cut off) and keeps the selection behaviour of QListView.
class NoteListWidget final : public QListView {
public:
    NoteListWidget(int rowHeight, QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& p) const override;
    void doItemsLayout() override;

protected:
    void scrollContentsBy(int dx, int dy) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void paintEvent(QPaintEvent* e) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    QSize viewportSizeHint() const override;

private:
    int topRow() const;
    int maxTop() const;
    int count() const { return model() ? model()->rowCount(rootIndex()) : 0; }
    int fullRows() const;  // rows that fit whole in the viewport, at least 1
    int rowAtY(int y) const;  // the row at a viewport height, unchecked
    int rowHeight_;
    int top_ = 0;  // the entry at the top, ahead of the scroll bar
};

}  // namespace velkaro

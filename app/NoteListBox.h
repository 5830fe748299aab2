#pragma once
#include <QListWidget>

#include "notes/NoteEditing.h"

namespace velkaro {

// The list box of the notes: a QListWidget whose rows all have one height,
// laid out by arithmetic. QListView lays out every row again after each
// insertion or removal and before the next selection or scroll, which makes
// recording into a long list cost time in proportion to its length; here a
// change costs the same at any length. It scrolls by whole rows, has no
// horizontal scrolling (an entry wider than the box is cut off) and keeps
// the selection behaviour of QListWidget.
class NoteListWidget final : public QListWidget {
public:
    NoteListWidget(int rowHeight, QWidget* parent = nullptr);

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
    int fullRows() const;  // rows that fit whole in the viewport, at least 1
    int rowAtY(int y) const;  // the row at a viewport height, unchecked
    int rowHeight_;
    int top_ = 0;  // the entry at the top, ahead of the scroll bar
};

// The note list as the list box rmbNotes holds it. Each item keeps the
// entry's bytes as they came (a loaded file may hold any bytes) and shows
// them decoded as UTF-8.
class NoteListBox final : public NoteListView {
public:
    // list: where the window keeps the list box's pointer (set once built).
    explicit NoteListBox(QListWidget* const& list) : list_(list) {}

    int Count() const override { return list_->count(); }
    std::string At(int index) const override;
    void Insert(int index, const std::string& entry) override;
    void Remove(int index) override;
    std::vector<std::string> All() const override;
    void SetAll(std::vector<std::string> entries) override;
    int Selected() const override;
    void Select(int index) override;

private:
    static QListWidgetItem* MakeItem(const std::string& entry);
    QListWidget* const& list_;
};

}  // namespace velkaro

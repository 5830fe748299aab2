#pragma once
#include <QAbstractListModel>
#include <QObject>

#include "notes/NoteList.h"

class QAbstractItemView;

namespace velkaro {

// The melody's list as Qt's views see it: one row an entry, shown decoded
// as UTF-8 (its bytes stay in the list as they are). It follows the list's
// changes range by range (an appended entry is one inserted row), so a view
// of a million entries is told no more than the entry that changed. It
// changes nothing itself. Lives on the window's thread.
class NoteListModel final : public QAbstractListModel, NoteListWatcher {
public:
    NoteListModel(NoteList& list, QObject* parent = nullptr);
    ~NoteListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void Changing(const NoteListChange& change) override;
    void Changed(const NoteListChange& change) override;

    NoteList& list_;
};

// Keeps a single-selection view of the list and the list's selection one:
// the user's clicks and keys in the view select in the list, and the list's
// selection, whoever set it, is shown (and scrolled to) in the view. The
// view shows the list through a NoteListModel added to it earlier.
class NoteListSelection final : public QObject, NoteListWatcher {
public:
    NoteListSelection(QAbstractItemView& view, NoteList& list);
    ~NoteListSelection() override;

private:
    void Changing(const NoteListChange&) override { changing_ = true; }
    void Changed(const NoteListChange&) override;
    void SelectionChanged(int selected) override;
    // The view's selection: its current row when that is selected, else -1.
    int ViewSelected() const;
    void Show(int selected);
    void Take();

    QAbstractItemView& view_;
    NoteList& list_;
    bool changing_ = false;  // the list is changing: the view's own moves are not the user's
    bool showing_ = false;   // the view and the list are being made one
};

}  // namespace velkaro

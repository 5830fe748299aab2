#include "app/NoteListModel.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace velkaro {

NoteListModel::NoteListModel(NoteList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list) {
    list_.AddWatcher(this);
}

NoteListModel::~NoteListModel() { list_.RemoveWatcher(this); }

int NoteListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : list_.Count();
}

QVariant NoteListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= list_.Count()) return {};
    const std::string& entry = list_.At(index.row());
    return QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size()));
}

void NoteListModel::Changing(const NoteListChange& change) {
    switch (change.kind) {
        case NoteListChange::Kind::Inserted:
            beginInsertRows({}, change.first, change.first + change.count - 1);
            break;
        case NoteListChange::Kind::Removed:
            beginRemoveRows({}, change.first, change.first + change.count - 1);
            break;
        case NoteListChange::Kind::Replaced: beginResetModel(); break;
    }
}

void NoteListModel::Changed(const NoteListChange& change) {
    switch (change.kind) {
        case NoteListChange::Kind::Inserted: endInsertRows(); break;
        case NoteListChange::Kind::Removed: endRemoveRows(); break;
        case NoteListChange::Kind::Replaced: endResetModel(); break;
    }
}

NoteListSelection::NoteListSelection(QAbstractItemView& view, NoteList& list)
    : view_(view), list_(list) {
    list_.AddWatcher(this);
    QItemSelectionModel* selection = view_.selectionModel();
    connect(selection, &QItemSelectionModel::currentChanged, this, [this] { Take(); });
    connect(selection, &QItemSelectionModel::selectionChanged, this, [this] { Take(); });
    Show(list_.Selected());
}

NoteListSelection::~NoteListSelection() { list_.RemoveWatcher(this); }

int NoteListSelection::ViewSelected() const {
    const QModelIndex current = view_.currentIndex();
    return current.isValid() && view_.selectionModel()->isSelected(current) ? current.row() : -1;
}

void NoteListSelection::Changed(const NoteListChange&) {
    changing_ = false;
    // The view has moved its selection with the rows as the list did; where
    // they part, the list's holds.
    if (ViewSelected() != list_.Selected()) Show(list_.Selected());
}

void NoteListSelection::SelectionChanged(int selected) {
    if (!changing_ && !showing_) Show(selected);
}

void NoteListSelection::Show(int selected) {
    showing_ = true;
    QItemSelectionModel* selection = view_.selectionModel();
    if (selected >= 0) {
        selection->setCurrentIndex(view_.model()->index(selected, 0), QItemSelectionModel::ClearAndSelect);
    } else {
        selection->clearSelection();
        selection->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }
    showing_ = false;
}

void NoteListSelection::Take() {
    if (showing_ || changing_) return;
    const int selected = ViewSelected();
    if (selected == list_.Selected()) return;
    // The view is midway through the user's move (a press makes the row
    // current before it selects it): the list follows without setting the
    // view back.
    showing_ = true;
    list_.Select(selected);
    showing_ = false;
}

}  // namespace velkaro

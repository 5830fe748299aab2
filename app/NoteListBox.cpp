#include "app/NoteListBox.h"

namespace velkaro {

QListWidgetItem* NoteListBox::MakeItem(const std::string& entry) {
    const QByteArray bytes(entry.data(), static_cast<qsizetype>(entry.size()));
    auto* item = new QListWidgetItem(QString::fromUtf8(bytes));
    item->setData(Qt::UserRole, bytes);
    return item;
}

std::string NoteListBox::At(int index) const {
    return list_->item(index)->data(Qt::UserRole).toByteArray().toStdString();
}

void NoteListBox::Insert(int index, const std::string& entry) { list_->insertItem(index, MakeItem(entry)); }

void NoteListBox::Remove(int index) { delete list_->takeItem(index); }

std::vector<std::string> NoteListBox::All() const {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(list_->count()));
    for (int i = 0; i < list_->count(); ++i) out.push_back(At(i));
    return out;
}

void NoteListBox::SetAll(std::vector<std::string> entries) {
    list_->setUpdatesEnabled(false);
    list_->clear();
    for (const std::string& e : entries) list_->addItem(MakeItem(e));
    list_->setCurrentRow(-1);
    list_->setUpdatesEnabled(true);
}

int NoteListBox::Selected() const {
    QListWidgetItem* item = list_->currentItem();
    return item && item->isSelected() ? list_->row(item) : -1;
}

void NoteListBox::Select(int index) {
    if (index >= 0 && index < list_->count()) {
        list_->setCurrentRow(index);
    } else {
        list_->clearSelection();
        list_->setCurrentRow(-1);
    }
}

}  // namespace velkaro

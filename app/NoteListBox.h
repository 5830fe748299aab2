#pragma once
#include <QListWidget>

#include "notes/NoteEditing.h"

namespace velkaro {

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

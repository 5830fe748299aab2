#pragma once
#include <string>
#include <vector>

#include "notes/NoteEditing.h"

namespace velkaro::testing {

// A note list kept in a vector, with a list box's selection behaviour.
class VectorNoteList final : public NoteListView {
public:
    std::vector<std::string> items;
    int selected = -1;

    int Count() const override { return static_cast<int>(items.size()); }
    std::string At(int i) const override { return items.at(i); }
    void Insert(int i, const std::string& e) override {
        items.insert(items.begin() + i, e);
        if (selected >= i) ++selected;
    }
    void Remove(int i) override {
        items.erase(items.begin() + i);
        if (selected == i) selected = -1;
        else if (selected > i) --selected;
    }
    std::vector<std::string> All() const override { return items; }
    void SetAll(std::vector<std::string> e) override {
        items = std::move(e);
        selected = -1;
    }
    int Selected() const override { return selected; }
    void Select(int i) override { selected = (i >= 0 && i < Count()) ? i : -1; }
};

}  // namespace velkaro::testing

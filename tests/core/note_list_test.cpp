/*
 * Checks how the note list keeps its selection and its current entry through changes, and what it
 * tells its watchers. The selection follows its entry through Insert and Remove and is dropped by
 * SetAll, while Insert and Remove leave the current entry alone. The watchers write into one
 * shared log, so the order of calls across watchers is compared as well as the ranges passed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notes/NoteList.h"

namespace velkaro {
namespace {

using ::testing::ElementsAre;

// What a watcher heard, in order: "changing I 3 1", "changed R 0 2",
// "selection 4".
struct Log final : NoteListWatcher {
    std::string name;
    // Not owned; it must outlive the watcher. Two watchers can share it, which keeps their calls
    // in one sequence.
    std::vector<std::string>* out;
    Log(std::string n, std::vector<std::string>* o) : name(std::move(n)), out(o) {}
    static std::string Text(const NoteListChange& c) {
        const char* kind = c.kind == NoteListChange::Kind::Inserted  ? "I"
                           : c.kind == NoteListChange::Kind::Removed ? "R"
                                                                     : "A";
        return std::string(kind) + " " + std::to_string(c.first) + " " + std::to_string(c.count);
    }
    void Changing(const NoteListChange& c) override { out->push_back(name + " changing " + Text(c)); }
    void Changed(const NoteListChange& c) override { out->push_back(name + " changed " + Text(c)); }
    void SelectionChanged(int s) override { out->push_back(name + " selection " + std::to_string(s)); }
};

// Makes the entries 60(1), 61(1) and so on. Select has to come after SetAll, which clears the
// selection.
NoteList& Filled(NoteList& list, int count, int selected) {
    std::vector<std::string> entries;
    for (int i = 0; i < count; ++i) entries.push_back(std::to_string(60 + i) + "(1)");
    list.SetAll(entries);
    list.Select(selected);
    return list;
}

// The selection stays on its entry as a single-selection list box's does.
TEST(NoteList, TheSelectionFollowsItsEntry) {
    const struct Case {
        const char* what;
        int count, selected;
        bool insert;  // else remove
        int at;
        // Inserting at or before the selected index adds one to it: 2 becomes 3. Removing the
        // selected entry keeps the index for the entry that slides into it, unless it was the
        // last.
        int after;
    } cases[] = {
        {"insert before it", 4, 2, true, 1, 3},
        {"insert at it", 4, 2, true, 2, 3},
        {"insert after it", 4, 2, true, 3, 2},
        {"append", 4, 3, true, 4, 3},
        {"insert with none selected", 4, -1, true, 0, -1},
        {"remove before it", 4, 2, false, 0, 1},
        {"remove after it", 4, 2, false, 3, 2},
        {"remove it: the next one", 4, 1, false, 1, 1},
        {"remove it at the end: the one before", 4, 3, false, 3, 2},
        {"remove the only one: none", 1, 0, false, 0, -1},
        {"remove with none selected", 4, -1, false, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NoteList list;
        Filled(list, c.count, c.selected);
        if (c.insert)
            list.Insert(c.at, "-1(5)");
        else
            list.Remove(c.at);
        EXPECT_EQ(list.Selected(), c.after);
    }
}

TEST(NoteList, SelectOutsideTheListSelectsNoneAndCurrentEntryIsLeftAlone) {
    NoteList list;
    EXPECT_EQ(list.CurrentEntry(), 0);
    EXPECT_EQ(list.Selected(), -1);
    Filled(list, 3, 1);
    list.SetCurrentEntry(2);
    list.Insert(0, "-1(5)");
    list.Remove(3);
    EXPECT_EQ(list.CurrentEntry(), 2);  // no change of the list moves it
    for (int outside : {3, -2, 100}) {
        // Selecting a real entry first makes the -1 below the work of the outside index and not a
        // leftover.
        list.Select(1);
        list.Select(outside);
        EXPECT_EQ(list.Selected(), -1) << outside;
    }
    list.MakeLastEntryCurrent();
    EXPECT_EQ(list.CurrentEntry(), 2);
    list.SetAll({"60(1)"});
    EXPECT_EQ(list.Selected(), -1);
    EXPECT_THAT(list.All(), ElementsAre("60(1)"));
    list.SetAll({});
    // With no entries the last index comes out as -1, so none is current.
    list.MakeLastEntryCurrent();
    EXPECT_EQ(list.CurrentEntry(), -1);
}

// Watchers hear every change with its range, a later watcher around an
// earlier one, and the selection after the entries when a change moves it.
TEST(NoteList, WatchersHearEachChangeWithItsRange) {
    NoteList list;
    Filled(list, 3, 2);
    std::vector<std::string> heard;
    Log view("view", &heard), keeper("keeper", &heard);
    list.AddWatcher(&view);
    list.AddWatcher(&keeper);

    // Goes in at index 3, after the selection at 2, so no selection call follows.
    list.Append("72(1)");
    EXPECT_THAT(heard, ElementsAre("keeper changing I 3 1", "view changing I 3 1", "view changed I 3 1",
                                   "keeper changed I 3 1"));
    heard.clear();
    list.Insert(0, "-1(5)");  // moves the selection down with its entry
    EXPECT_THAT(heard, ElementsAre("keeper changing I 0 1", "view changing I 0 1", "view changed I 0 1",
                                   "keeper changed I 0 1", "view selection 3", "keeper selection 3"));
    heard.clear();
    // Entry 3 of the five is the selected one, and the next entry takes its index. The number
    // stays 3, yet the watchers are told, since it now stands for another entry.
    list.Remove(3);
    EXPECT_THAT(heard, ElementsAre("keeper changing R 3 1", "view changing R 3 1", "view changed R 3 1",
                                   "keeper changed R 3 1", "view selection 3", "keeper selection 3"));
    heard.clear();
    // The count is that of the new entries, 2, not of the four replaced.
    list.SetAll({"1(1)", "2(2)"});
    EXPECT_THAT(heard, ElementsAre("keeper changing A 0 2", "view changing A 0 2", "view changed A 0 2",
                                   "keeper changed A 0 2", "view selection -1", "keeper selection -1"));
    heard.clear();
    list.RemoveWatcher(&view);
    list.Select(0);
    EXPECT_THAT(heard, ElementsAre("keeper selection 0"));
    // Locals are destroyed in reverse order, so the logs go before the list; unhooking them leaves
    // it no pointer to a dead watcher.
    list.RemoveWatcher(&keeper);
}

}  // namespace
}  // namespace velkaro

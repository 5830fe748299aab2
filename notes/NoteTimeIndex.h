#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "notes/NoteList.h"

// Where each entry of the melody lies in time and pitch, for views that draw
// the melody as bars: an entry starts where the entries before it end, in
// the list's own unit (milliseconds at tempo 120, a beat being 500), and
// lasts its duration. Entries are read by the parse rule; an entry that
// does not parse lasts no time, and one whose duration is below zero lasts
// none either.
//
// The index follows its list through the list's change notices: an append
// costs the same at any length (amortised: one parse and one push), an
// insertion or a removal costs one addition for each entry after it, and
// only a replacement of every entry (a load, equalize, clear) reads the
// list whole. Questions by time are binary searches. Every block of
// kBlockSize entries keeps the set of rows its entries take, so a view of a
// long melody at a small scale looks at a block instead of its entries.
//
// Lives on the list's thread; it must go before its list.

namespace velkaro {

class NoteTimeIndex final : NoteListWatcher {
public:
    // The row an entry takes.
    enum Row : int16_t {
        kRest = -1,         // a rest (note -1): a gap, on no row
        // 0..127: the entry's MIDI note
        kOutOfRange = 128,  // a note outside 0..127 (not -1): on the row of marks, for its duration
        kUnread = 129,      // an entry the parse rule does not read: a mark of no length
    };
    static constexpr int kRows = 130;  // rows 0..129 (kRest takes none)
    static constexpr int kBlockSize = 64;
    // A set of rows, one bit each.
    using RowSet = std::array<uint64_t, 3>;

    explicit NoteTimeIndex(NoteList& list);
    ~NoteTimeIndex() override;
    NoteTimeIndex(const NoteTimeIndex&) = delete;
    NoteTimeIndex& operator=(const NoteTimeIndex&) = delete;

    int Count() const { return static_cast<int>(rows_.size()); }
    // index within the list.
    int64_t Start(int index) const { return starts_[Pos(index)]; }
    int64_t Length(int index) const { return lengths_[Pos(index)]; }
    int64_t End(int index) const { return Start(index) + Length(index); }
    int Row(int index) const { return rows_[Pos(index)]; }
    // The end of the last entry: the length of the whole melody.
    int64_t TotalLength() const { return total_; }

    // The first entry that ends at `t` or later: the first a view beginning
    // at t shows (Count() when none does).
    int FirstEndingFrom(int64_t t) const;
    // The first entry that starts after `t` (Count() when none does).
    int FirstStartingAfter(int64_t t) const;

    int BlockCount() const { return static_cast<int>(blockRows_.size()); }
    // The rows the entries of block b take (entries b * kBlockSize on).
    const RowSet& BlockRows(int block) const { return blockRows_[static_cast<size_t>(block)]; }
    static bool Has(const RowSet& set, int row) {
        return row >= 0 && row < kRows && (set[static_cast<size_t>(row) / 64] >> (row % 64) & 1u) != 0;
    }

    // The row an entry of this text takes and its length, by the parse rule.
    struct Placed {
        int16_t row;
        int32_t length;
    };
    static Placed Place(const std::string& entry);

private:
    static size_t Pos(int index) { return static_cast<size_t>(index); }
    void Changed(const NoteListChange& change) override;
    void Rebuild();
    // Puts an entry after the last.
    void PushBack(const Placed& placed);
    void Insert(int first, int count);
    void Remove(int first, int count);
    // Makes the starts from `first` on and the blocks that hold them anew.
    void Recount(int first);
    void AddToBlock(int index);

    NoteList& list_;
    std::vector<int64_t> starts_;
    std::vector<int32_t> lengths_;
    std::vector<int16_t> rows_;
    std::vector<RowSet> blockRows_;
    int64_t total_ = 0;
};

}  // namespace velkaro

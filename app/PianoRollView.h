#pragma once
#include <QAbstractScrollArea>
#include <QColor>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/Clock.h"
#include "notes/NoteList.h"
#include "notes/NoteTimeIndex.h"
#include "notes/Playback.h"

namespace velkaro {

// The melody drawn as a note roll: time runs left to right in the list's
// unit (a beat is 500, every beat and every bar of four beats a faint
// line), pitch bottom to top in rows of the piano's white and black keys
// with every C named ("ДО5"), each note a bar of its duration, each rest a
// gap; notes outside 0..127 and entries the parse rule does not read are
// marks on a row of their own below note 0.
//
// It follows its list live through a NoteTimeIndex and draws only what lies
// in the part to be painted: at a scale where entries are many to a pixel it
// draws, column by column, the rows that column's entries take (a block of
// entries at a time where a whole block falls in one column). It shows the
// list's selection and scrolls to it; a click on a bar is handed to the
// entry click. A playhead moves through the sounding entry while the list
// plays. Lives on the window's thread; it must go before its list.
class PianoRollView final : public QAbstractScrollArea, NoteListWatcher {
    Q_OBJECT
public:
    explicit PianoRollView(NoteList& list, QWidget* parent = nullptr);
    ~PianoRollView() override;

    // Geometry in the viewport's pixels (device-independent).
    static constexpr int kKeysWidth = 44;  // the column of keys and names at the left
    static constexpr int kRowHeight = 8;
    static constexpr int kMarksRow = 128;  // the row of marks: both kinds of NoteTimeIndex's marks
    // Scales, in pixels per unit of time.
    static constexpr double kDefaultScale = 0.2;  // a beat is 100 pixels
    static constexpr double kLargestScale = 4.0;
    static constexpr double kZoomStep = 1.5;

    // x of time t (the left edge of the pixel column holding it).
    int XOf(int64_t t) const;
    // The time at the left edge of column x.
    double TimeAt(int x) const;
    // y of the top of a row: a note 0..127, or the row of marks for the
    // kinds of marks.
    int RowTop(int row) const;
    // The row at y (kMarksRow for the row of marks), -1 outside the rows.
    int RowAt(int y) const;
    // The entry whose bar or mark lies at a point of the viewport, -1 when none.
    int EntryAt(QPoint point) const;

    double Scale() const { return scale_; }
    // Zooms in time to `scale` (kept between the scale that fits the whole
    // melody and kLargestScale), keeping the time at viewport x where it is.
    void SetScale(double scale, int anchorX);
    void ZoomIn();
    void ZoomOut();
    // The whole melody across the view.
    void FitAll();
    // The time at the left of the bars.
    double LeftTime() const { return left_; }
    void ScrollToTime(double t);
    // Scrolls so that an entry's bar (and its row) is in view; whether it
    // had to.
    bool ShowEntry(int index);
    // Where an entry's bar or mark is drawn (null for a rest).
    QRect BarRect(int index) const;

    // What a click on a bar does with the entry's position.
    void SetEntryClick(std::function<void(int index)> click) { click_ = std::move(click); }
    // The clock the playback's times are on.
    void SetClock(Clock* clock) { clock_ = clock; }
    // The playback tells which entry sounds (-1: none).
    void ShowSounding(const SoundingEntry& entry);
    // The playhead's x while an entry of the list sounds.
    std::optional<int> PlayheadX() const;

    // The colours the view draws with, from its palette.
    struct Colors {
        QColor background, blackRow, marksRow, beatLine, barLine, octaveLine, bar, selectedBar,
            mark, playhead, keys, blackKey, keyText;
    };
    Colors colors() const;
    const NoteTimeIndex& index() const { return index_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int, int) override {}

private:
    void Changed(const NoteListChange& change) override;
    void SelectionChanged(int selected) override;

    double FitScale() const;
    double SmallestScale() const;
    int ContentWidth() const;  // viewport width right of the keys
    void UpdateScrollBars();
    void TakeScrollBars();
    void CenterRows();
    void UpdateDescription();
    double PlayheadTime() const;
    // Where the playhead is now: on the sounding entry's bar.
    std::optional<int> PlayheadXNow() const;
    // Follows the playback, turning a page when the playhead leaves the view.
    void MovePlayhead();
    // Draws the playhead where it is now.
    void RefreshPlayhead();

    void PaintRows(class QPainter& p, const QRect& r, const Colors& c) const;
    void PaintGrid(QPainter& p, const QRect& r, const Colors& c) const;
    void PaintEntries(QPainter& p, const QRect& r, const Colors& c) const;
    void PaintDense(QPainter& p, const QRect& r, const Colors& c, int first, int last) const;
    void PaintEntry(QPainter& p, int index, const QColor& color) const;
    void UpdateEntry(int index);
    void PaintKeys(QPainter& p, const QRect& r, const Colors& c) const;

    NoteList& list_;
    NoteTimeIndex index_;  // made before the view watches the list, so it is told first
    double scale_ = kDefaultScale;
    double left_ = 0;       // time at x = kKeysWidth
    int top_ = 0;           // pixels of rows scrolled off the top
    double unitPixels_ = 1;  // pixels of time per step of the horizontal scroll bar
    bool syncing_ = false;
    bool shownOnce_ = false;
    int selected_ = -1;
    int pressed_ = -1;
    std::function<void(int)> click_;
    Clock* clock_ = nullptr;
    SoundingEntry sounding_;
    std::optional<int> playheadX_;
    QTimer playheadTimer_;
};

}  // namespace velkaro

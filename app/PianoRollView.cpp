#include "app/PianoRollView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "app/ErrorReport.h"
#include "app/Texts.h"

namespace velkaro {

namespace {

constexpr int kRowCount = 129;  // notes 127..0 from the top, then the row of marks
constexpr int kBeat = 500;
constexpr int kBarBeats = 4;
constexpr int kMarkWidth = 3;     // a mark of no length
constexpr int kMinBarWidth = 2;   // a bar never thinner, however short its entry
constexpr int kRightMargin = 24;  // room after the last entry
// The horizontal scroll bar's range stays well inside an int.
constexpr double kLargestScrollRange = 1e9;

bool BlackKey(int note) {
    switch (note % 12) {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}

QColor Mix(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * share),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * share),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * share));
}

// The row an entry's bar is drawn on.
int DrawnRow(int row) { return row >= NoteTimeIndex::kOutOfRange ? PianoRollView::kMarksRow : row; }

}  // namespace

PianoRollView::PianoRollView(NoteList& list, QWidget* parent)
    : QAbstractScrollArea(parent), list_(list), index_(list) {
    list_.AddWatcher(this);
    selected_ = list_.Selected();
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(false);
    setAccessibleName(QString::fromUtf8(kRollViewName));
    setWhatsThis(QString::fromUtf8(kRollViewHelp));
    horizontalScrollBar()->setAccessibleName(QString::fromUtf8(kRollTimeScrollName));
    verticalScrollBar()->setAccessibleName(QString::fromUtf8(kRollPitchScrollName));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { TakeScrollBars(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { TakeScrollBars(); });
    playheadTimer_.setInterval(16);
    connect(&playheadTimer_, &QTimer::timeout, this, [this] { MovePlayhead(); });
    UpdateScrollBars();
    CenterRows();
    UpdateDescription();
}

PianoRollView::~PianoRollView() { list_.RemoveWatcher(this); }

// --- Geometry -------------------------------------------------------------------

int PianoRollView::XOf(int64_t t) const {
    const double x = std::floor((static_cast<double>(t) - left_) * scale_);
    constexpr double kFar = 1 << 24;  // far outside any view, and still an int
    return kKeysWidth + static_cast<int>(std::clamp(x, -kFar, kFar));
}

double PianoRollView::TimeAt(int x) const { return left_ + (x - kKeysWidth) / scale_; }

int PianoRollView::RowTop(int row) const {
    const int line = row >= kMarksRow || row < 0 ? kMarksRow : 127 - row;
    return line * kRowHeight - top_;
}

int PianoRollView::RowAt(int y) const {
    const int line = (y + top_) / kRowHeight;
    if (y + top_ < 0 || line >= kRowCount) return -1;
    return line == kMarksRow ? kMarksRow : 127 - line;
}

int PianoRollView::EntryAt(QPoint point) const {
    if (point.x() < kKeysWidth) return -1;
    const int row = RowAt(point.y());
    if (row < 0) return -1;
    // Bars are at least kMinBarWidth and marks kMarkWidth wide: a click a
    // few pixels off a short one still finds it.
    constexpr int kReach = kMarkWidth;
    const int x = point.x();
    int best = -1, bestDistance = kReach + 1;
    const int last = index_.FirstStartingAfter(static_cast<int64_t>(std::ceil(TimeAt(x + kReach))));
    int checked = 0;
    for (int i = index_.FirstEndingFrom(static_cast<int64_t>(std::floor(TimeAt(x - kReach))));
         i < last && checked < 256; ++i, ++checked) {
        const int r = index_.Row(i);
        if (r == NoteTimeIndex::kRest || DrawnRow(r) != row) continue;
        const int x0 = XOf(index_.Start(i));
        const int width = r == NoteTimeIndex::kUnread ? kMarkWidth
                                                      : std::max(kMinBarWidth, XOf(index_.End(i)) - x0 - 1);
        const int distance = x < x0 ? x0 - x : x >= x0 + width ? x - (x0 + width - 1) : 0;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
            if (distance == 0) break;
        }
    }
    return best;
}

int PianoRollView::ContentWidth() const { return std::max(1, viewport()->width() - kKeysWidth); }

double PianoRollView::FitScale() const {
    const double total = static_cast<double>(std::max<int64_t>(index_.TotalLength(), 1));
    return std::max(1.0, static_cast<double>(ContentWidth() - kRightMargin)) / total;
}

double PianoRollView::SmallestScale() const { return std::min(kDefaultScale, FitScale()); }

// --- Zoom and scrolling -----------------------------------------------------------

void PianoRollView::SetScale(double scale, int anchorX) {
    const double anchor = TimeAt(anchorX);
    scale = std::clamp(scale, SmallestScale(), kLargestScale);
    if (scale == scale_) return;
    scale_ = scale;
    left_ = anchor - (anchorX - kKeysWidth) / scale_;
    UpdateScrollBars();
    viewport()->update();
}

void PianoRollView::ZoomIn() { SetScale(scale_ * kZoomStep, kKeysWidth + ContentWidth() / 2); }
void PianoRollView::ZoomOut() { SetScale(scale_ / kZoomStep, kKeysWidth + ContentWidth() / 2); }

void PianoRollView::FitAll() {
    scale_ = std::min(FitScale(), kLargestScale);
    left_ = 0;
    UpdateScrollBars();
    viewport()->update();
}

void PianoRollView::ScrollToTime(double t) {
    left_ = t;
    UpdateScrollBars();
    viewport()->update();
}

bool PianoRollView::ShowEntry(int index) {
    if (index < 0 || index >= index_.Count()) return false;
    const double left = left_;
    const int top = top_;
    const int x0 = XOf(index_.Start(index));
    const int x1 = std::max(XOf(index_.End(index)), x0 + kMarkWidth);
    const int right = kKeysWidth + ContentWidth();
    if (x0 < kKeysWidth || x1 > right) {
        // The bar a third into the view, or its start at the left when it
        // is longer than the view.
        const double visible = ContentWidth() / scale_;
        const double length = static_cast<double>(index_.Length(index));
        left_ = static_cast<double>(index_.Start(index)) - std::max(0.0, std::min(visible / 3, visible - length));
    }
    const int row = DrawnRow(index_.Row(index));
    if (row >= 0) {
        const int y = RowTop(row);
        if (y < 0 || y + kRowHeight > viewport()->height())
            top_ += y - (viewport()->height() - kRowHeight) / 2;
    }
    if (left_ == left && top_ == top) return false;
    UpdateScrollBars();
    viewport()->update();
    return true;
}

void PianoRollView::UpdateScrollBars() {
    syncing_ = true;
    // Time: the scroll bar counts steps of unitPixels_ pixels. Its range
    // reaches up to half a view past the end (room to record into): a
    // melody that grows changes it only once in half a view, since every
    // change of the range lays the whole view out anew.
    const double contentPixels = static_cast<double>(index_.TotalLength()) * scale_ + kRightMargin;
    const double room = std::max(0.0, contentPixels - ContentWidth());
    const double unit = std::max(1.0, room / kLargestScrollRange);
    QScrollBar* h = horizontalScrollBar();
    const int page = std::max(1, static_cast<int>(ContentWidth() / unit));
    const int needed = static_cast<int>(std::ceil(room / unit));
    if (unit != unitPixels_ || needed > h->maximum() || needed + page < h->maximum()) {
        unitPixels_ = unit;
        h->setRange(0, needed == 0 ? 0 : needed + page / 2);
    }
    left_ = std::clamp(left_, 0.0, h->maximum() * unitPixels_ / scale_);
    h->setPageStep(page);
    h->setSingleStep(std::max(1, page / 10));
    h->setValue(static_cast<int>(std::lround(left_ * scale_ / unitPixels_)));
    // Pitch: plain pixels.
    const int rowsHeight = kRowCount * kRowHeight;
    const int maxTop = std::max(0, rowsHeight - viewport()->height());
    top_ = std::clamp(top_, 0, maxTop);
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, maxTop);
    v->setPageStep(std::max(1, viewport()->height()));
    v->setSingleStep(kRowHeight * 3);
    v->setValue(top_);
    syncing_ = false;
    RefreshPlayhead();
}

void PianoRollView::TakeScrollBars() {
    if (syncing_) return;
    left_ = horizontalScrollBar()->value() * unitPixels_ / scale_;
    top_ = verticalScrollBar()->value();
    RefreshPlayhead();
    viewport()->update();
}

void PianoRollView::CenterRows() {
    // The middle of the rows the melody takes (ДО5 for an empty one).
    int lowest = kRowCount, highest = -1;
    for (int b = 0; b < index_.BlockCount(); ++b) {
        const NoteTimeIndex::RowSet& set = index_.BlockRows(b);
        for (int row = 0; row < 128; ++row)
            if (NoteTimeIndex::Has(set, row)) {
                lowest = std::min(lowest, row);
                highest = std::max(highest, row);
            }
        if (lowest == 0 && highest == 127) break;
    }
    const int middle = highest < 0 ? 60 : (lowest + highest) / 2;
    top_ = (127 - middle) * kRowHeight - (viewport()->height() - kRowHeight) / 2;
    UpdateScrollBars();
}

void PianoRollView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    scale_ = std::max(scale_, SmallestScale());
    UpdateScrollBars();
}

void PianoRollView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    if (std::exchange(shownOnce_, true)) return;
    // Laid out at last: the melody's rows in the middle, the selection in view.
    CenterRows();
    ShowEntry(selected_);
}

// --- The list -----------------------------------------------------------------------

void PianoRollView::Changed(const NoteListChange& change) {
    scale_ = std::max(scale_, SmallestScale());
    UpdateScrollBars();
    if (change.kind == NoteListChange::Kind::Inserted && change.count == 1 &&
        change.first == index_.Count() - 1) {
        // An append, as recording makes them: nothing before it moves.
        UpdateEntry(change.first);
        return;
    }
    if (change.kind == NoteListChange::Kind::Replaced) CenterRows();
    viewport()->update();
}

void PianoRollView::SelectionChanged(int selected) {
    // The entry last selected may have gone: only the bars repaint.
    const int before = std::exchange(selected_, selected);
    UpdateDescription();
    if (ShowEntry(selected)) return;
    UpdateEntry(before);
    UpdateEntry(selected);
}

void PianoRollView::UpdateDescription() {
    if (selected_ < 0 || selected_ >= index_.Count()) {
        setAccessibleDescription({});
        return;
    }
    setAccessibleDescription(RollEntryDescription(selected_, index_.Row(selected_),
                                                  index_.Length(selected_), list_.At(selected_)));
}

// --- The playhead ---------------------------------------------------------------

void PianoRollView::ShowSounding(const SoundingEntry& entry) {
    sounding_ = entry;
    if (entry.index >= 0)
        playheadTimer_.start();
    else
        playheadTimer_.stop();
    MovePlayhead();
}

double PianoRollView::PlayheadTime() const {
    const int i = sounding_.index;
    const double start = static_cast<double>(index_.Start(i));
    const double length = static_cast<double>(index_.Length(i));
    const int64_t span = sounding_.endNs - sounding_.startNs;
    if (!clock_ || span <= 0 || length <= 0) return start;
    const double share = static_cast<double>(clock_->NowNs() - sounding_.startNs) / static_cast<double>(span);
    // Within the sounding entry, never past it, however late the next notice.
    return start + std::clamp(share, 0.0, 1.0) * length;
}

std::optional<int> PianoRollView::PlayheadXNow() const {
    const int i = sounding_.index;
    if (i < 0 || i >= index_.Count()) return std::nullopt;
    // Within the sounding entry's bar, whatever the rounding.
    const int x0 = XOf(index_.Start(i));
    return std::clamp(XOf(static_cast<int64_t>(PlayheadTime())), x0, std::max(XOf(index_.End(i)), x0 + 1) - 1);
}

void PianoRollView::MovePlayhead() {
    const std::optional<int> x = PlayheadXNow();
    if (x && (*x < kKeysWidth || *x >= kKeysWidth + ContentWidth())) {
        // The view turns a page with the playhead.
        left_ = PlayheadTime() - ContentWidth() / scale_ / 10;
        UpdateScrollBars();  // which moves the playhead
        viewport()->update();
        return;
    }
    RefreshPlayhead();
}

void PianoRollView::RefreshPlayhead() {
    const std::optional<int> x = PlayheadXNow();
    if (x == playheadX_) return;
    const int h = viewport()->height();
    if (playheadX_) viewport()->update(*playheadX_ - 1, 0, 4, h);
    if (x) viewport()->update(*x - 1, 0, 4, h);
    playheadX_ = x;
}

std::optional<int> PianoRollView::PlayheadX() const { return playheadX_; }

// --- Input ------------------------------------------------------------------------

void PianoRollView::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? EntryAt(event->position().toPoint()) : -1;
    event->accept();
}

void PianoRollView::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = std::exchange(pressed_, -1);
    if (event->button() != Qt::LeftButton || pressed < 0) return;
    if (EntryAt(event->position().toPoint()) != pressed) return;
    if (click_) RunHandler([&] { click_(pressed); });
}

void PianoRollView::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // A notch of the wheel is a zoom step, about the pointer.
        const double notches = angle.y() / 120.0;
        if (notches != 0)
            SetScale(scale_ * std::pow(kZoomStep, notches), static_cast<int>(event->position().x()));
    } else {
        // Either wheel scrolls in time, a notch a tenth of the view.
        const int delta = angle.x() != 0 ? angle.x() : angle.y();
        ScrollToTime(left_ - delta / 120.0 * ContentWidth() / 10 / scale_);
    }
    event->accept();
}

void PianoRollView::keyPressEvent(QKeyEvent* event) {
    const double page = ContentWidth() / scale_;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
        case Qt::Key_Left: ScrollToTime(left_ - page / 10); break;
        case Qt::Key_Right: ScrollToTime(left_ + page / 10); break;
        case Qt::Key_PageUp: ScrollToTime(left_ - page); break;
        case Qt::Key_PageDown: ScrollToTime(left_ + page); break;
        case Qt::Key_Home: ScrollToTime(0); break;
        case Qt::Key_End:
            ScrollToTime(static_cast<double>(index_.TotalLength()) - (ContentWidth() - kRightMargin) / scale_);
            break;
        case Qt::Key_Up:
            if (ctrl) return QAbstractScrollArea::keyPressEvent(event);  // the window's zoom
            verticalScrollBar()->triggerAction(QScrollBar::SliderSingleStepSub);
            break;
        case Qt::Key_Down:
            if (ctrl) return QAbstractScrollArea::keyPressEvent(event);
            verticalScrollBar()->triggerAction(QScrollBar::SliderSingleStepAdd);
            break;
        default: return QAbstractScrollArea::keyPressEvent(event);
    }
    event->accept();
}

// --- Painting -------------------------------------------------------------------

PianoRollView::Colors PianoRollView::colors() const {
    const QPalette& pal = palette();
    const QColor base = pal.color(QPalette::Base);
    const QColor text = pal.color(QPalette::Text);
    Colors c;
    c.background = base;
    c.blackRow = Mix(base, text, 0.07);
    c.marksRow = Mix(base, text, 0.16);
    c.beatLine = Mix(base, text, 0.12);
    c.barLine = Mix(base, text, 0.28);
    c.octaveLine = Mix(base, text, 0.20);
    c.bar = pal.color(QPalette::Highlight);
    c.selectedBar = text;
    // Red-orange reads on light and dark bases alike.
    c.mark = QColor(220, 70, 50);
    c.playhead = QColor(235, 90, 20);
    c.keys = pal.color(QPalette::Button);
    c.blackKey = Mix(pal.color(QPalette::Button), pal.color(QPalette::ButtonText), 0.75);
    c.keyText = pal.color(QPalette::ButtonText);
    return c;
}

void PianoRollView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QRect r = event->rect();
    const Colors c = colors();
    p.fillRect(r, c.background);
    PaintRows(p, r, c);
    PaintGrid(p, r, c);
    PaintEntries(p, r, c);
    if (playheadX_ && *playheadX_ >= kKeysWidth)
        p.fillRect(QRect(*playheadX_, 0, 2, viewport()->height()) & r, c.playhead);
    if (r.left() < kKeysWidth) PaintKeys(p, r, c);
}

void PianoRollView::PaintRows(QPainter& p, const QRect& r, const Colors& c) const {
    const int firstLine = std::max(0, (r.top() + top_) / kRowHeight);
    const int lastLine = std::min(kRowCount - 1, (r.bottom() + top_) / kRowHeight);
    for (int line = firstLine; line <= lastLine; ++line) {
        const int y = line * kRowHeight - top_;
        const QRect row(r.left(), y, r.width(), kRowHeight);
        if (line == kMarksRow) {
            p.fillRect(row, c.marksRow);
            continue;
        }
        const int note = 127 - line;
        if (BlackKey(note)) p.fillRect(row, c.blackRow);
        // The line under every C closes its octave.
        if (note % 12 == 0) p.fillRect(QRect(r.left(), y + kRowHeight - 1, r.width(), 1), c.octaveLine);
    }
}

void PianoRollView::PaintGrid(QPainter& p, const QRect& r, const Colors& c) const {
    // Beats while they stand 4 pixels apart or more; bars (and, further
    // out, every second, fourth ... bar) at least 8 pixels apart.
    const bool beats = kBeat * scale_ >= 4;
    int64_t barStep = kBeat * kBarBeats;
    while (barStep * scale_ < 8 && barStep < std::numeric_limits<int64_t>::max() / 4) barStep *= 2;
    const int64_t step = beats ? kBeat : barStep;
    const int64_t from = static_cast<int64_t>(std::floor(std::max(0.0, TimeAt(r.left())) / step)) * step;
    const double to = TimeAt(r.right() + 1);
    const int bottom = std::min(r.bottom() + 1, kRowCount * kRowHeight - top_);
    for (int64_t t = from; static_cast<double>(t) <= to; t += step) {
        const int x = XOf(t);
        if (x < r.left() || x > r.right()) continue;
        p.fillRect(QRect(x, r.top(), 1, bottom - r.top()), t % barStep == 0 ? c.barLine : c.beatLine);
    }
}

QRect PianoRollView::BarRect(int i) const {
    const int row = index_.Row(i);
    if (row == NoteTimeIndex::kRest) return {};
    const int x0 = XOf(index_.Start(i));
    const int y = RowTop(DrawnRow(row));
    if (row == NoteTimeIndex::kUnread) return {x0, y, kMarkWidth, kRowHeight};
    // One pixel less than the entry's span, so that bars of one note in a
    // row stay apart.
    const int width = std::max(kMinBarWidth, XOf(index_.End(i)) - x0 - 1);
    return {x0, y + 1, width, kRowHeight - 1};
}

void PianoRollView::PaintEntry(QPainter& p, int i, const QColor& color) const {
    const QRect bar = BarRect(i);
    if (!bar.isNull()) p.fillRect(bar, color);
}

void PianoRollView::UpdateEntry(int i) {
    if (i >= 0 && i < index_.Count()) viewport()->update(BarRect(i));
}

void PianoRollView::PaintEntries(QPainter& p, const QRect& r, const Colors& c) const {
    const int left = std::max(r.left(), kKeysWidth);
    if (left > r.right() || index_.Count() == 0) return;
    // A mark or a short bar reaches a few pixels right of its start.
    const int first = index_.FirstEndingFrom(static_cast<int64_t>(std::floor(TimeAt(left - kMarkWidth))));
    const int last = index_.FirstStartingAfter(static_cast<int64_t>(std::ceil(TimeAt(r.right() + 1))));
    if (last - first > 2 * (r.right() - left + 1)) {
        PaintDense(p, r, c, first, last);
    } else {
        for (int i = first; i < last; ++i) {
            const int row = index_.Row(i);
            PaintEntry(p, i, row >= NoteTimeIndex::kOutOfRange ? c.mark : c.bar);
        }
    }
    if (selected_ >= first && selected_ < last && selected_ < index_.Count())
        PaintEntry(p, selected_, c.selectedBar);
}

void PianoRollView::PaintDense(QPainter& p, const QRect& r, const Colors& c, int first, int last) const {
    // Many entries to a pixel: for each column the rows its entries take.
    const int x0 = std::max(r.left(), kKeysWidth);
    const int columns = r.right() - x0 + 1;
    std::vector<NoteTimeIndex::RowSet> rows(static_cast<size_t>(columns), NoteTimeIndex::RowSet{});
    const auto mark = [&](int column, const NoteTimeIndex::RowSet& set) {
        if (column < 0 || column >= columns) return;
        NoteTimeIndex::RowSet& to = rows[static_cast<size_t>(column)];
        for (size_t w = 0; w < to.size(); ++w) to[w] |= set[w];
    };
    constexpr int kBlock = NoteTimeIndex::kBlockSize;
    for (int i = first; i < last;) {
        if (i % kBlock == 0 && i + kBlock <= last) {
            // A whole block in one column is drawn from its set of rows.
            const int column = XOf(index_.Start(i)) - x0;
            if (XOf(index_.End(i + kBlock - 1)) - x0 == column) {
                mark(column, index_.BlockRows(i / kBlock));
                i += kBlock;
                continue;
            }
        }
        const int row = index_.Row(i);
        if (row != NoteTimeIndex::kRest) {
            NoteTimeIndex::RowSet one{};
            one[static_cast<size_t>(row) / 64] = uint64_t{1} << (row % 64);
            const int from = std::max(0, XOf(index_.Start(i)) - x0);
            const int to = std::min(columns - 1, std::max(from, XOf(index_.End(i)) - x0 - 1));
            for (int col = from; col <= to; ++col) mark(col, one);
        }
        ++i;
    }
    // Runs of neighbouring rows in a column are one rectangle.
    for (int col = 0; col < columns; ++col) {
        const NoteTimeIndex::RowSet& set = rows[static_cast<size_t>(col)];
        if (set[0] == 0 && set[1] == 0 && set[2] == 0) continue;
        const int x = x0 + col;
        if (NoteTimeIndex::Has(set, NoteTimeIndex::kOutOfRange) || NoteTimeIndex::Has(set, NoteTimeIndex::kUnread))
            p.fillRect(QRect(x, RowTop(kMarksRow), 1, kRowHeight), c.mark);
        int row = 127;
        while (row >= 0) {
            const size_t w = static_cast<size_t>(row) / 64;
            // The highest row at or below `row` that is taken.
            const uint64_t below = set[w] & (row % 64 == 63 ? ~uint64_t{0} : (uint64_t{1} << (row % 64 + 1)) - 1);
            if (below == 0) {
                row = static_cast<int>(w) * 64 - 1;
                continue;
            }
            const int top = static_cast<int>(w) * 64 + 63 - std::countl_zero(below);
            int bottom = top;
            while (bottom > 0 && NoteTimeIndex::Has(set, bottom - 1)) --bottom;
            const int y = RowTop(top) + 1;
            p.fillRect(QRect(x, y, 1, RowTop(bottom) + kRowHeight - y), c.bar);
            row = bottom - 1;
        }
    }
}

void PianoRollView::PaintKeys(QPainter& p, const QRect& r, const Colors& c) const {
    p.fillRect(QRect(0, r.top(), kKeysWidth, r.height()), c.keys);
    const int firstLine = std::max(0, (r.top() + top_) / kRowHeight);
    // A name reaches up from its row: the rows just below count too.
    const int lastLine = std::min(kRowCount - 1, (r.bottom() + top_) / kRowHeight + 2);
    QFont small = font();
    small.setPixelSize(kRowHeight + 2);
    p.setFont(small);
    p.setPen(c.keyText);
    for (int line = firstLine; line <= lastLine; ++line) {
        const int y = line * kRowHeight - top_;
        if (line == kMarksRow) {
            p.fillRect(QRect(0, y, kKeysWidth, kRowHeight), c.marksRow);
            p.fillRect(QRect(kKeysWidth - 6, y + 1, 4, kRowHeight - 2), c.mark);
            continue;
        }
        const int note = 127 - line;
        if (BlackKey(note)) p.fillRect(QRect(kKeysWidth - 14, y, 14, kRowHeight), c.blackKey);
        if (note % 12 == 0) {
            p.fillRect(QRect(0, y + kRowHeight - 1, kKeysWidth, 1), c.octaveLine);
            // The name sits on its row, reaching up into the row above.
            p.drawText(QRect(2, y + kRowHeight - 2 * kRowHeight - 2, kKeysWidth - 18, 2 * kRowHeight + 2),
                       Qt::AlignLeft | Qt::AlignBottom, NoteRowName(note));
        }
    }
    p.fillRect(QRect(kKeysWidth - 1, r.top(), 1, r.height()), c.barLine);
}

}  // namespace velkaro

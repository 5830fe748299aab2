#include "app/MainForm.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/AboutBox.h"
#include "app/BeatCommands.h"
#include "app/EditCommands.h"
#include "app/ErrorReport.h"
#include "app/Instrument.h"
#include "notes/UnsavedNotes.h"
#include "app/KeyPanel.h"
#include "app/KeyboardWidget.h"
#include "app/NoteListModel.h"
#include "app/NoteListWidget.h"
#include "app/PianoRollWindow.h"
#include "app/Place.h"
#include "app/ProgramIcon.h"
#include "app/SimpleCombo.h"
#include "app/Texts.h"
#include "notes/NoteEditing.h"
#include "notes/Quantize.h"

static void InitVelkaroResources() { Q_INIT_RESOURCE(velkaro); }

namespace velkaro {

namespace {

constexpr int kListItemHeight = 13;

// How the output submenu captions an item.
QString DeviceCaption(const DeviceMenu::Item& item) {
    return item.ownPort ? Text(kOwnPortCaption) : QString::fromStdString(item.caption);
}

}  // namespace

void ConnectHandler(QAction* action, QObject* context, std::function<void()> handler) {
    QObject::connect(action, &QAction::triggered, context,
                     [action, handler = std::move(handler)](bool checked) {
                         // Qt has flipped the check mark already; put it back
                         // and let the handler set it.
                         if (action->isCheckable()) action->setChecked(!checked);
                         RunHandler(handler);
                     });
}

TForm1::TForm1(NoteList& melody, FileDialogs* dialogs, Prompts* prompts, QWidget* parent)
    : QMainWindow(parent),
      notes_(melody),
      ownDialogs_(dialogs ? nullptr : CreateQtFileDialogs()),
      ownPrompts_(prompts ? nullptr : CreateQtPrompts()),
      prompts_(prompts ? prompts : ownPrompts_.get()),
      files_(*this, dialogs ? *dialogs : *ownDialogs_, *prompts_, notes_) {
    InitVelkaroResources();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Text(kFormCaption));
    setWindowIcon(ProgramIcon());
    // "MS Sans Serif" 8 pt has no counterpart here; DejaVu Sans stands in.
    setFont(QFont(QStringLiteral("DejaVu Sans"), 8));

    buildControls();
    buildMenus();
    edits_ = new EditCommands(*this, {item("undo1"), item("undo2")}, {item("redo1"), item("redo2")},
                              *item("played1"), *rmbNotes);
    buildTrayIcon();
}

void TForm1::Attach(Instrument& instrument, UnsavedNotes* unsaved) {
    in_ = &instrument;
    unsaved_ = unsaved;
    // The on-screen keys show what the instrument holds and sounds.
    in_->lights().SetShow([this](int vk, bool pressed) { Keyboard->Show(vk, pressed); });
    in_->input().SetLoopListener([this](const InputPlayer::Loop& loop) { warnInputLoop(loop.port); });
    edits_->Attach(instrument);
    files_.SetHistory(&instrument.history());
    watchUnsaved();
    beat_ = std::make_unique<BeatCommands>(
        *in_, item("N4"), item("metronome1"),
        std::vector<std::pair<int32_t, QAction*>>{
            {2, item("bar2")}, {3, item("bar3")}, {4, item("bar4")}, {6, item("bar6")}},
        TrackBar2->value());
}

void TForm1::AttachUnsaved(UnsavedNotes* unsaved) {
    unsaved_ = unsaved;
    watchUnsaved();
    if (unsaved_ && notes_.Count() > 0) unsaved_->Changed();
}

void TForm1::AfterFirstPaint(std::function<void()> work) {
    if (afterFirstPaintDone_) {
        RunHandler(work);
        return;
    }
    afterFirstPaint_.push_back(std::move(work));
}

void TForm1::runAfterFirstPaint() {
    if (afterFirstPaintDone_) return;
    afterFirstPaintDone_ = true;
    for (auto& work : std::exchange(afterFirstPaint_, {})) RunHandler(work);
}

void TForm1::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    if (painted_) return;
    painted_ = true;
    // After this paint has reached the screen.
    QTimer::singleShot(0, this, [this] { runAfterFirstPaint(); });
}

void TForm1::WarnDeviceBusy() {
    prompts_->Tell(nullptr, {Prompts::Icon::Warning, Text(kDeviceWarningCaption),
                             Text(kDeviceBusyText)});
}

void TForm1::watchUnsaved() {
    files_.SetUnsaved(unsaved_);
    // Every change of the list, whichever command made it.
    if (unsaved_) unsaved_->Attach(&notes_);
}

void TForm1::buildTrayIcon() {
    // Without a notification area the window must never hide where the user
    // cannot reach it: it then minimizes as usual and the tray items stay out.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // The menus hold catch1 instead, the switch of key catching.
        item("N18")->setVisible(false);
        return;
    }
    TrayIcon1 = new QSystemTrayIcon(ProgramIcon(), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setContextMenu(menu("PopupMenu1"));
    connect(TrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick) RunHandler([&] { trayRestore(); });
            });
    TrayIcon1->show();
}

void TForm1::CreateAboutBox() {
    if (!AboutBox) AboutBox = new TAboutBox(this);
}

TForm1::~TForm1() {
    if (unsaved_) {
        unsaved_->Flush();
        unsaved_->Attach(nullptr);
    }
}

void TForm1::buildControls() {
    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // In the order of the window's controls: the frames lie beneath, the
    // black keys above the white ones.
    Bevel1 = Place(new QFrame(client), "Bevel1", 0, 181, 691, 167);
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Bevel1->setLineWidth(1);
    Bevel2 = Place(new QFrame(client), "Bevel2", 0, 137, 690, 41);
    Bevel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Bevel2->setLineWidth(1);

    TrackBar1 = Place(new QSlider(Qt::Horizontal, client), "TrackBar1", 3, 140, 683, 33);
    TrackBar1->setRange(1, 9);
    TrackBar1->setValue(5);  // the key map starts in octave 5
    TrackBar1->setSingleStep(1);
    TrackBar1->setPageStep(2);
    TrackBar1->setTickInterval(1);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setFocusPolicy(Qt::StrongFocus);
    TrackBar1->setToolTip(Text(kOctaveHint));

    Keyboard = new KeyboardWidget(client);
    connect(Keyboard, &KeyboardWidget::mouseDown, this,
            [this](KeyPanel* p) { RunHandler([&] { Panel1MouseDown(p); }); });
    connect(Keyboard, &KeyboardWidget::mouseUp, this,
            [this](KeyPanel* p) { RunHandler([&] { Panel1MouseUp(p); }); });

    GroupBox1 = Place(new QGroupBox(Text(kNoteGroupCaption), client), "GroupBox1", 432, 0,
                      255, 74);
    Label1 = Place(new QLabel(Text(kNoteCodeLabel), GroupBox1), "Label1", 8, 19, 50, 13);
    nte = Place(new QLineEdit(QStringLiteral("-1"), GroupBox1), "nte", 60, 16, 49, 21);
    Label2 =
        Place(new QLabel(Text(kDurationLabel), GroupBox1), "Label2", 111, 19, 76, 13);
    lng = Place(new QLineEdit(QStringLiteral("100"), GroupBox1), "lng", 193, 16, 49, 21);
    Button1 = Place(new QPushButton(Text(kApplyCaption), GroupBox1), "Button1", 8, 43, 241,
                    25);
    // The two labels were measured for a narrower font than the stand-in;
    // the condensed face of the same family, a little smaller, fits them in
    // their places. Some font databases list that face under its own family
    // name, others as a narrower width of "DejaVu Sans".
    QFont labelFont;
    labelFont.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    labelFont.setStretch(QFont::SemiCondensed);
    labelFont.setPointSizeF(7.5);
    Label1->setFont(labelFont);
    Label2->setFont(labelFont);

    GroupBox2 = Place(new QGroupBox(Text(kInstrumentsCaption), client), "GroupBox2", 0, 0, 299,
                      135);
    Instruments = Place(new SimpleCombo(GroupBox2), "Instruments", 7, 13, 286, 118);
    Instruments->setItemHeight(kListItemHeight);

    GroupBox3 = Place(new QGroupBox(Text(kNotesCaption), client), "GroupBox3", 303,
                      0, 127, 135);
    rmbNotes = Place(new NoteListWidget(kListItemHeight, GroupBox3), "rmbNotes", 6, 13, 113, 116);
    rmbNotes->setSelectionMode(QAbstractItemView::SingleSelection);
    rmbNotes->setItemDelegate(new FixedRowHeightDelegate(kListItemHeight, rmbNotes));
    rmbNotes->setUniformItemSizes(true);
    rmbNotes->setContextMenuPolicy(Qt::CustomContextMenu);
    notesModel_ = std::make_unique<NoteListModel>(notes_);
    rmbNotes->setModel(notesModel_.get());
    notesSelection_ = std::make_unique<NoteListSelection>(*rmbNotes, notes_);

    GroupBox4 = Place(new QGroupBox(Text(kTempoCaption), client), "GroupBox4", 432,
                      77, 256, 58);
    TrackBar2 = Place(new QSlider(Qt::Horizontal, GroupBox4), "TrackBar2", 4, 18, 250, 27);
    TrackBar2->setRange(10, 500);
    TrackBar2->setValue(120);  // beats per minute
    TrackBar2->setSingleStep(1);
    TrackBar2->setPageStep(2);
    TrackBar2->setTickInterval(10);
    TrackBar2->setTickPosition(QSlider::TicksBelow);
    TrackBar2->setFocusPolicy(Qt::StrongFocus);

    setTabOrder(TrackBar1, nte);
    setTabOrder(nte, lng);
    setTabOrder(lng, Button1);
    setTabOrder(Button1, Instruments->editor());
    setTabOrder(Instruments->editor(), rmbNotes);
    setTabOrder(rmbNotes, TrackBar2);
    TrackBar1->setFocus();

    connect(TrackBar1, &QSlider::valueChanged, this,
            [this] { RunHandler([&] { TrackBar1Change(); }); });
    connect(TrackBar2, &QSlider::valueChanged, this,
            [this] { RunHandler([&] { TrackBar2Change(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { RunHandler([&] { Button1Click(); }); });
    connect(rmbNotes, &QListView::clicked, this, [this] { RunHandler([&] { rmbNotesClick(); }); });
    connect(rmbNotes, &QListView::doubleClicked, this,
            [this] { RunHandler([&] { rmbNotesClick(); }); });
    connect(Instruments, &SimpleCombo::clicked, this,
            [this] { RunHandler([&] { InstrumentsClick(); }); });
    connect(Instruments, &SimpleCombo::changed, this,
            [this] { RunHandler([&] { InstrumentsChange(); }); });
    connect(Instruments, &SimpleCombo::doubleClicked, this,
            [this] { RunHandler([&] { InstrumentsDblClick(); }); });

    // The menu-bar keys win over the edit boxes' own use of them.
    for (QWidget* edit : {static_cast<QWidget*>(nte), static_cast<QWidget*>(lng),
                          static_cast<QWidget*>(Instruments->editor())})
        edit->installEventFilter(this);
    rmbNotes->installEventFilter(this);
    rmbNotes->viewport()->installEventFilter(this);
}

void TForm1::buildMenus() {
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QString::fromLatin1(kMenuBar));
    MainMenu1->setNativeMenuBar(false);

    const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    // The menu each menu and item stands under at the top: a menu of the bar
    // or a pop-up menu.
    QHash<QString, QString> top;
    QSet<QString> barMenus;
    std::vector<QAction*> listKeyItems;
    for (const MenuRow& row : kMenuRows) {
        if ((row.flags & MenuRow::WithoutTray) && tray) continue;
        const QString name = QString::fromLatin1(row.name);
        const bool onBar = row.parent == kMenuBar;
        QMenu* in = row.parent && !onBar ? menu(row.parent) : nullptr;
        const QString topName = in ? top.value(QString::fromLatin1(row.parent)) : name;
        top.insert(name, topName);
        switch (row.kind) {
            case MenuRow::Kind::Menu: {
                QMenu* m = in      ? in->addMenu(Text(row.caption))
                           : onBar ? MainMenu1->addMenu(Text(row.caption))
                                   : new QMenu(this);
                m->setObjectName(name);
                if (in || onBar) m->menuAction()->setObjectName(name);
                if (onBar) barMenus.insert(name);
                menus_.insert(name, m);
                break;
            }
            case MenuRow::Kind::Separator:
                in->addSeparator()->setObjectName(name);
                break;
            case MenuRow::Kind::Item: {
                auto* action = new QAction(Text(row.caption), this);
                action->setObjectName(name);
                if (row.shortcut) action->setShortcut(QKeySequence(row.shortcut));
                action->setCheckable(row.flags & MenuRow::Checkable);
                action->setChecked(row.flags & MenuRow::Checked);
                if (row.flags & MenuRow::Hidden) action->setVisible(false);
                in->addAction(action);
                if (row.run) ConnectHandler(action, this, [this, run = row.run] { (this->*run)(); });
                items_.insert(name, action);
                if (!row.shortcut) break;
                if (barMenus.contains(topName)) menuBarKeyItems_.push_back(action);
                if (topName == QLatin1String("NotesMenu")) listKeyItems.push_back(action);
                break;
            }
        }
    }

    // The pop-up menu's keys act while the note list has the focus. Where
    // the menu bar has the same key, the bar's item steps back meanwhile
    // (two active items on one key would make Qt fire neither).
    for (QAction* a : listKeyItems) {
        a->setShortcutContext(Qt::WidgetShortcut);
        rmbNotes->addAction(a);
    }
    for (QAction* bar : menuBarKeyItems_)
        if (std::any_of(listKeyItems.begin(), listKeyItems.end(),
                        [bar](QAction* a) { return a->shortcut() == bar->shortcut(); }))
            sharedKeyItems_.push_back(bar);
    connect(rmbNotes, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        menu("NotesMenu")->popup(rmbNotes->viewport()->mapToGlobal(pos));
    });

    // Ports come and go while the program runs: each opening lists them anew.
    connect(menu("N33"), &QMenu::aboutToShow, this, [this] {
        RunHandler([this] {
            in_->devices().Refresh();
            ShowDeviceItems();
        });
    });
    connect(menu("input1"), &QMenu::aboutToShow, this, [this] {
        RunHandler([this] {
            in_->inputDevices().Refresh();
            ShowInputItems();
        });
    });
}

QAction* TForm1::item(const char* name) const { return items_.value(QString::fromLatin1(name)); }
QMenu* TForm1::menu(const char* name) const { return menus_.value(QString::fromLatin1(name)); }

void TForm1::keepItems(QMenu* menu, std::vector<QAction*>& items, size_t count, const char* prefix,
                       void (TForm1::*click)(QAction*)) {
    while (items.size() > count) {
        delete items.back();
        items.pop_back();
    }
    while (items.size() < count) {
        auto* action = new QAction(menu);
        action->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(items.size()));
        action->setCheckable(true);
        menu->addAction(action);
        ConnectHandler(action, this, [this, action, click] { (this->*click)(action); });
        items.push_back(action);
    }
}

void TForm1::ShowDeviceItems() {
    keepItems(menu("N33"), DeviceItems, in_->devices().items().size(), "DeviceItem",
              &TForm1::OutputDeviceClick);
    refreshDeviceChecks();
}

void TForm1::refreshDeviceChecks() {
    const auto& items = in_->devices().items();
    for (size_t k = 0; k < items.size() && k < DeviceItems.size(); ++k) {
        DeviceItems[k]->setText(DeviceCaption(items[k]));
        DeviceItems[k]->setData(items[k].tag);
        DeviceItems[k]->setChecked(items[k].checked);
    }
}

void TForm1::ShowInputItems() {
    keepItems(menu("input1"), InputItems, in_->inputDevices().items().size(), "InputItem",
              &TForm1::InputDeviceClick);
    refreshInputChecks();
}

void TForm1::refreshInputChecks() {
    const auto& items = in_->inputDevices().items();
    for (size_t k = 0; k < items.size() && k < InputItems.size(); ++k) {
        InputItems[k]->setText(k == 0 ? Text(kNoInputCaption)
                                      : QString::fromStdString(items[k].caption));
        InputItems[k]->setChecked(items[k].checked);
    }
}

bool TForm1::EditorsFocused() { return nte->hasFocus() || lng->hasFocus() || Instruments->focused(); }

bool TForm1::NotesFocused() { return rmbNotes->hasFocus(); }

void TForm1::FocusOctaveSlider() { TrackBar1->setFocus(Qt::OtherFocusReason); }

void TForm1::FocusNotes() { rmbNotes->setFocus(Qt::OtherFocusReason); }

void TForm1::setNotesShortcutsActive(bool notesFocused) {
    for (QAction* a : sharedKeyItems_)
        a->setShortcutContext(notesFocused ? Qt::WidgetShortcut : Qt::WindowShortcut);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == rmbNotes->viewport()) {
        // A double-click counts also where no entry lies (an empty list):
        // it then acts on the selection, which may be none.
        if (event->type() == QEvent::MouseButtonDblClick &&
            !rmbNotes->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).isValid())
            RunHandler([&] { rmbNotesClick(); });
        return false;
    }
    if (watched == rmbNotes) {
        if (event->type() == QEvent::FocusIn) setNotesShortcutsActive(true);
        if (event->type() == QEvent::FocusOut) setNotesShortcutsActive(false);
        if (event->type() == QEvent::KeyPress) {
            // A move of the selection with the keys is a click on the entry;
            // selections the program sets are not.
            const int before = notes_.Selected();
            static_cast<QObject*>(rmbNotes)->event(event);
            if (notes_.Selected() != before) RunHandler([&] { rmbNotesClick(); });
            return true;
        }
    } else if (event->type() == QEvent::ShortcutOverride) {
        // An edit box would keep Ctrl+A or Ctrl+D for itself; the menu's
        // items take them first.
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (QAction* a : menuBarKeyItems_) {
            if (a->isEnabled() && a->shortcut() == pressed) {
                event->ignore();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- Start-up ---------------------------------------------------------------

void TForm1::FormCreate() {
    QStringList names;
    for (const char* name : kInstrumentNames) names << Text(name);
    Instruments->setItems(names);
    Instruments->setItemIndex(0);  // raises no change: no program change at start

    // PanelList: the keyboard holds Panel1..Panel36 in that order.

    in_->output().SendController(7, 127);

    TrackBar2->setToolTip(FileTempoHint(TrackBar2->value()));
    trayHint_ = windowTitle();
    if (TrayIcon1) TrayIcon1->setToolTip(trayHint_);
    TrackBar1->setToolTip(OctaveHint(TrackBar1->value()));
}

void TForm1::FormActivate() {
    activated_ = true;
    in_->driver().Activate();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    if (QScreen* s = screen()) {
        QRect r(QPoint(0, 0), frameGeometry().size());
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
    // Where the window system never activates the window (no window
    // manager, offscreen), the loop starts once it is shown.
    QTimer::singleShot(0, this, [this] {
        if (!activated_) RunHandler([&] { FormActivate(); });
    });
    QTimer::singleShot(1000, this, [this] { runAfterFirstPaint(); });
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // With a tray, minimizing hides the window and its taskbar entry there.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && trayAvailable())
        QTimer::singleShot(0, this, [this] { RunHandler([&] { trayMinimize(); }); });
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        RunHandler([&] { FormActivate(); });
}

// --- The ways out -----------------------------------------------------------

void TForm1::closeEvent(QCloseEvent* event) {
    // FormCloseQuery: never refuses.
    RunHandler([&] {
        in_->run().Stop();
        if (in_->output().MidiOutReady) in_->output().Close();
        // Unsaved entries stay in the recovery file; a saved or empty list
        // leaves none.
        if (unsaved_) unsaved_->Flush();
    });
    event->accept();
    // The main window's close ends the application, also while it is hidden
    // in the tray or the About box is open.
    QCoreApplication::quit();
}

void TForm1::N2Click() {
    in_->run().Stop();
    close();
    QCoreApplication::quit();
}

void TForm1::N20Click() {
    if (TrayIcon1) TrayIcon1->hide();
    item("N2")->trigger();
}

// --- Output device ----------------------------------------------------------

void TForm1::OutputDeviceClick(QAction* sender) {
    const auto it = std::find(DeviceItems.begin(), DeviceItems.end(), sender);
    if (it == DeviceItems.end()) return;
    const size_t index = static_cast<size_t>(it - DeviceItems.begin());
    if (!in_->devices().Switch(index, Instruments->itemIndex()))
        prompts_->Tell(this, {Prompts::Icon::Warning, Text(kDeviceWarningCaption),
                              Text(kDeviceOpenFailedText)});
    refreshDeviceChecks();
}

void TForm1::warnInputLoop(const std::string& port) {
    // Named as the submenus name them at the moment the loop was found.
    QString input = QString::fromStdString(port);
    for (const InputMenu::Item& item : in_->inputDevices().items())
        if (item.port == port) input = QString::fromStdString(item.caption);
    QString output;
    for (const DeviceMenu::Item& item : in_->devices().items())
        if (item.checked) output = DeviceCaption(item);
    const QString text = InputLoopText(input, output);
    // Said once the input's messages have been dealt with, not amid them.
    QTimer::singleShot(0, this, [this, text] {
        RunHandler([&] { prompts_->Tell(this, {Prompts::Icon::Warning, Text(kInputLoopCaption), text}); });
    });
}

void TForm1::InputDeviceClick(QAction* sender) {
    const auto it = std::find(InputItems.begin(), InputItems.end(), sender);
    if (it == InputItems.end()) return;
    if (!in_->ChooseInput(static_cast<size_t>(it - InputItems.begin())))
        prompts_->Tell(this, {Prompts::Icon::Warning, Text(kDeviceWarningCaption),
                              Text(kInputOpenFailedText)});
    refreshInputChecks();
}

// --- Octave and recording ---------------------------------------------------

void TForm1::TrackBar1Change() {
    in_->SetOctave(TrackBar1->value());
    TrackBar1->setToolTip(OctaveHint(TrackBar1->value()));
}

void TForm1::N4Click() {
    item("N4")->setChecked(beat_->SwitchRecording());
}

// --- Items that run another one -------------------------------------------------

void TForm1::mid1Click() { N13Click(); }
void TForm1::txt3Click() { txt1Click(); }
void TForm1::txt4Click() { txt2Click(); }
void TForm1::mid3Click() { mid2Click(); }
void TForm1::N15Click() { N9Click(); }
void TForm1::N16Click() { N10Click(); }
void TForm1::stop2Click() { stop1Click(); }

void TForm1::stop1Click() {
    in_->waiter().Stop();
    beat_->Stop();
}

void TForm1::metronome1Click() { beat_->SwitchMetronome(); }
void TForm1::bar2Click() { beat_->SetBeatsPerBar(2); }
void TForm1::bar3Click() { beat_->SetBeatsPerBar(3); }
void TForm1::bar4Click() { beat_->SetBeatsPerBar(4); }
void TForm1::bar6Click() { beat_->SetBeatsPerBar(6); }
void TForm1::quantize4Click() { in_->editor().Quantize(kQuarterGrid); }
void TForm1::quantize8Click() { in_->editor().Quantize(kEighthGrid); }
void TForm1::quantize16Click() { in_->editor().Quantize(kSixteenthGrid); }
void TForm1::wav1Click() { wav2Click(); }
void TForm1::wav2Click() { files_.SaveAudio(in_->renderer()); }

// --- Commands of the note list, the note files, the demo tunes, the tray and
// the About box; their work comes with those features. --------------------------

void TForm1::TrackBar2Change() {
    TrackBar2->setToolTip(FileTempoHint(TrackBar2->value()));
    in_->player().SetFileTempo(TrackBar2->value());
    if (beat_) beat_->TempoChanged(TrackBar2->value());
}

// --- On-screen keys and instruments ---------------------------------------------

void TForm1::Panel1MouseDown(KeyPanel* sender) { in_->mouse().Down(sender->tag()); }
void TForm1::Panel1MouseUp(KeyPanel* sender) { in_->mouse().Up(sender->tag()); }

void TForm1::InstrumentsChange() { in_->output().SendProgramChange(Instruments->itemIndex()); }
void TForm1::InstrumentsClick() { TrackBar1->setFocus(Qt::OtherFocusReason); }
void TForm1::InstrumentsDblClick() { TrackBar1->setFocus(Qt::OtherFocusReason); }

// --- Demo tunes -------------------------------------------------------------------

void TForm1::N6Click() { in_->demo().N6Click(); }
void TForm1::N7Click() { in_->demo().N7Click(); }
void TForm1::N8Click() { in_->demo().N8Click(); }

// --- The note list ------------------------------------------------------------------

void TForm1::N14Click() { item("N14")->setChecked(!item("N14")->isChecked()); }

void TForm1::rmbNotesClick() {
    in_->editor().Click([this](int32_t note, int32_t duration) {
        nte->setText(QString::number(note));
        lng->setText(QString::number(duration));
    });
}

void TForm1::Button1Click() { in_->editor().Apply(nte->text().toStdString(), lng->text().toStdString()); }
void TForm1::N12Click() { in_->editor().Insert(nte->text().toStdString(), lng->text().toStdString()); }
void TForm1::N11Click() { in_->editor().DeleteCurrent(); }
void TForm1::N9Click() {
    in_->editor().PlayAll([this] { beat_->PlaybackStarts(); });
}
void TForm1::N34Click() { in_->editor().Equalize(lng->text().toStdString()); }

void TForm1::N10Click() {
    if (prompts_->Ask(this, {Prompts::Icon::Warning, Text(kClearNotesTitle),
                             Text(kClearNotesQuestion)}))
        in_->editor().Clear();
}

void TForm1::addRest(int index) { in_->editor().AddRest(kRestLengths[index]); }
void TForm1::N26Click() { addRest(0); }
void TForm1::N27Click() { addRest(1); }
void TForm1::N28Click() { addRest(2); }
void TForm1::N29Click() { addRest(3); }
void TForm1::N30Click() { addRest(4); }
void TForm1::N31Click() { addRest(5); }
void TForm1::N32Click() { addRest(6); }

// --- Files ------------------------------------------------------------------------

void TForm1::N13Click() { files_.ExportMidi(); }
void TForm1::txt1Click() { files_.SaveText(); }
void TForm1::txt2Click() { files_.LoadText(); }
void TForm1::mid2Click() { files_.LoadMidi(); }
void TForm1::restore1Click() { files_.RestoreUnsaved(); }

// --- Undo, redo and what was played -------------------------------------------------

void TForm1::undo1Click() { edits_->Undo(); }
void TForm1::redo1Click() { edits_->Redo(); }
void TForm1::played1Click() { edits_->AddPlayed(); }

void TForm1::InvertRecordSwitch() { item("N4")->trigger(); }
void TForm1::RecordingOff() { in_->recorder().SetRecordingOn(false); }
int32_t TForm1::FileTempo() { return TrackBar2->value(); }
int32_t TForm1::Program() { return Instruments->itemIndex(); }
// Its change handler sets the hint and the player's tempo.
void TForm1::ShowTempo(int32_t bpm) { TrackBar2->setValue(bpm); }

void TForm1::ChooseProgram(int32_t program) {
    Instruments->setItemIndex(program);
    // Sent even when it was selected already: at start the list shows a
    // program the device has not been sent.
    InstrumentsChange();
}

void TForm1::RestoreAvailable(bool available) { item("restore1")->setEnabled(available); }

// --- Tray icon, key catching and the About box ------------------------------

void TForm1::N17Click() { trayRestore(); }
void TForm1::N18Click() { trayMinimize(); }

void TForm1::N19Click() {
    PollingLoop& loop = in_->loop();
    loop.SetCatchKeysOn(!loop.CatchKeysOn());
    for (QAction* a : {item("N19"), item("catch1")})
        if (a) a->setChecked(loop.CatchKeysOn());
}

void TForm1::ShowInputGroupHint() {
    const QString hint = QString::fromUtf8(kInputGroupHint);
    for (QAction* a : {item("N19"), item("catch1")}) {
        if (!a) continue;
        a->setToolTip(hint);
        a->setStatusTip(hint);
        // A menu shows its items' hints only when asked to.
        for (QObject* menu : a->associatedObjects())
            if (auto* m = qobject_cast<QMenu*>(menu)) m->setToolTipsVisible(true);
    }
}

void TForm1::trayMinimize() {
    if (!trayAvailable()) return;
    hide();
    TrayIcon1Minimize();
}

void TForm1::trayRestore() {
    showNormal();
    raise();
    activateWindow();
    TrayIcon1Restore();
}

void TForm1::TrayIcon1Minimize() {
    item("N17")->setVisible(true);
    item("N18")->setVisible(false);
}

void TForm1::TrayIcon1Restore() {
    item("N17")->setVisible(false);
    item("N18")->setVisible(trayAvailable());
}

void TForm1::roll1Click() {
    if (!PianoRoll) {
        PianoRoll = std::make_unique<PianoRollWindow>(notes_, in_->player(), in_->waiter().clock(), this);
        // A bar clicked is an entry clicked in the list; F5 and F4 work there too.
        PianoRoll->SetEntryClick([this](int index) { notes_.Select(index); rmbNotesClick(); });
        PianoRoll->addActions({item("N15"), item("stop1")});
    }
    PianoRoll->ShowInFront();
}

void TForm1::N22Click() {
    CreateAboutBox();
    AboutBox->ShowInFront();
}

}  // namespace velkaro

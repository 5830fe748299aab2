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
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/AboutBox.h"
#include "app/AudioFileCommands.h"
#include "app/BeatCommands.h"
#include "app/ErrorReport.h"
#include "app/Instrument.h"
#include "app/InstrumentNames.h"
#include "notes/UnsavedNotes.h"
#include "app/KeyPanel.h"
#include "app/NoteListModel.h"
#include "app/NoteListWidget.h"
#include "app/ProgramIcon.h"
#include "app/SimpleCombo.h"
#include "app/Texts.h"
#include "notes/TextFiles.h"
#include "core/FileIO.h"
#include "smf/MidiExport.h"
#include "smf/MidiImport.h"
#include "performance/OnScreenKeys.h"

static void InitVelkaroResources() { Q_INIT_RESOURCE(velkaro); }

namespace velkaro {

namespace {

constexpr int kListItemHeight = 13;

QString Utf8(const char* s) { return QString::fromUtf8(s); }

// How the output submenu captions an item.
QString DeviceCaption(const DeviceMenu::Item& item) {
    return item.ownPort ? Utf8(kOwnPortCaption) : QString::fromStdString(item.caption);
}

// The window's controls are laid out by hand, in client-area pixels.
template <class W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QMenu* AddSubmenu(QMenuBar* bar, QMenu* parentMenu, const char* name, const QString& caption) {
    QMenu* menu = bar ? bar->addMenu(caption) : parentMenu->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

QAction* AddSeparator(QMenu* menu, const char* name) {
    QAction* a = menu->addSeparator();
    a->setObjectName(QString::fromLatin1(name));
    return a;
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

TForm1::TForm1(FileDialogs* dialogs, Prompts* prompts, QWidget* parent)
    : QMainWindow(parent),
      ownDialogs_(dialogs ? nullptr : CreateQtFileDialogs()),
      dialogs_(dialogs ? dialogs : ownDialogs_.get()),
      ownPrompts_(prompts ? nullptr : CreateQtPrompts()),
      prompts_(prompts ? prompts : ownPrompts_.get()) {
    InitVelkaroResources();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Velkaro v1.6"));
    setWindowIcon(ProgramIcon());
    // "MS Sans Serif" 8 pt has no counterpart here; DejaVu Sans stands in.
    setFont(QFont(QStringLiteral("DejaVu Sans"), 8));

    buildControls();
    buildMenus();
    buildTrayIcon();
}

void TForm1::Attach(Instrument& instrument, UnsavedNotes* unsaved) {
    in_ = &instrument;
    unsaved_ = unsaved;
    // The on-screen keys show what the instrument holds and sounds.
    in_->lights().SetShow([this](int vk, bool pressed) {
        for (KeyPanel* p : PanelList)
            if (p->tag() == vk) p->setRaised(!pressed);
    });
    in_->input().SetLoopListener([this](const InputPlayer::Loop& loop) { warnInputLoop(loop.port); });
    watchUnsaved();
    beat_ = std::make_unique<BeatCommands>(*in_, N3, N33->menuAction(), NotesMenu, N25->menuAction(), N4,
                                           TrackBar2->value(), nullptr);
    audio_ = std::make_unique<AudioFileCommands>(
        *in_, notes_,
        AudioFileCommands::Window{this, dialogs_, prompts_, [this] { return TrackBar2->value(); },
                                  [this] { return Instruments->itemIndex(); }},
        N1, txt4, NotesMenu, txt1);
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
    prompts_->Tell(nullptr, {Prompts::Icon::Warning, Utf8(kDeviceWarningCaption),
                             Utf8(kDeviceBusyText)});
}

void TForm1::watchUnsaved() {
    restore1->setEnabled(unsaved_ && unsaved_->HasEarlier());
    // Every change of the list, whichever command made it.
    if (unsaved_) unsaved_->Attach(&notes_);
}

void TForm1::buildTrayIcon() {
    // Without a notification area the window must never hide where the user
    // cannot reach it: it then minimizes as usual and the tray items stay out.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        N18->setVisible(false);
        // The switch of key catching must be within reach on every desktop.
        AddSeparator(N3, "N39");
        catch1 = addItem(N3, "catch1", QStringLiteral("Отлавливать нажатые клавиши"), {},
                         &TForm1::N19Click);
        catch1->setCheckable(true);
        catch1->setChecked(true);
        return;
    }
    TrayIcon1 = new QSystemTrayIcon(ProgramIcon(), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setContextMenu(PopupMenu1);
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
    TrackBar1->setToolTip(QStringLiteral("Октава"));

    for (size_t i = 0; i < kPanels.size(); ++i) {
        const PanelLayout& layout = kPanels[i];
        auto* panel = new KeyPanel(client);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        if (layout.black) {
            panel->setGeometry(layout.left, kPanelTop, kBlackWidth, kBlackHeight);
            panel->setColors(Qt::black, Qt::white);
        } else {
            panel->setGeometry(layout.left, kPanelTop, kWhiteWidth, kWhiteHeight);
            panel->setColors(KeyPanel::kCream, Qt::black);
        }
        panel->setTag(layout.vk);
        if (const KeyBinding* binding = BindingForVk(layout.vk)) {
            panel->setCaption(Utf8(binding->caption));
            panel->setToolTip(NoteNameHint(binding->offset));
        }
        connect(panel, &KeyPanel::mouseDown, this,
                [this](KeyPanel* p) { RunHandler([&] { Panel1MouseDown(p); }); });
        connect(panel, &KeyPanel::mouseUp, this,
                [this](KeyPanel* p) { RunHandler([&] { Panel1MouseUp(p); }); });
        Panels[i] = panel;
    }

    GroupBox1 = Place(new QGroupBox(QStringLiteral("Параметры ноты:"), client), "GroupBox1", 432, 0,
                      255, 74);
    Label1 = Place(new QLabel(QStringLiteral("Код ноты:"), GroupBox1), "Label1", 8, 19, 50, 13);
    nte = Place(new QLineEdit(QStringLiteral("-1"), GroupBox1), "nte", 60, 16, 49, 21);
    Label2 =
        Place(new QLabel(QStringLiteral("Длительность:"), GroupBox1), "Label2", 111, 19, 76, 13);
    lng = Place(new QLineEdit(QStringLiteral("100"), GroupBox1), "lng", 193, 16, 49, 21);
    Button1 = Place(new QPushButton(QStringLiteral("Применить"), GroupBox1), "Button1", 8, 43, 241,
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

    GroupBox2 = Place(new QGroupBox(QStringLiteral("Инструменты"), client), "GroupBox2", 0, 0, 299,
                      135);
    Instruments = Place(new SimpleCombo(GroupBox2), "Instruments", 7, 13, 286, 118);
    Instruments->setItemHeight(kListItemHeight);

    GroupBox3 = Place(new QGroupBox(QStringLiteral("Записанные ноты"), client), "GroupBox3", 303,
                      0, 127, 135);
    rmbNotes = Place(new NoteListWidget(kListItemHeight, GroupBox3), "rmbNotes", 6, 13, 113, 116);
    rmbNotes->setSelectionMode(QAbstractItemView::SingleSelection);
    rmbNotes->setItemDelegate(new FixedRowHeightDelegate(kListItemHeight, rmbNotes));
    rmbNotes->setUniformItemSizes(true);
    rmbNotes->setContextMenuPolicy(Qt::CustomContextMenu);
    notesModel_ = std::make_unique<NoteListModel>(notes_);
    rmbNotes->setModel(notesModel_.get());
    notesSelection_ = std::make_unique<NoteListSelection>(*rmbNotes, notes_);

    GroupBox4 = Place(new QGroupBox(QStringLiteral("Темп midi-файл"), client), "GroupBox4", 432,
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

QAction* TForm1::addItem(QMenu* menu, const char* name, const QString& caption,
                         const QKeySequence& shortcut, void (TForm1::*handler)()) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    menu->addAction(action);
    if (handler) ConnectHandler(action, this, [this, handler] { (this->*handler)(); });
    return action;
}

void TForm1::buildMenus() {
    const auto key = [](int k) { return QKeySequence(k); };
    const int ctrl = Qt::CTRL;

    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setNativeMenuBar(false);

    N1 = AddSubmenu(MainMenu1, nullptr, "N1", QStringLiteral("Файл"));
    mid1 = addItem(N1, "mid1", QStringLiteral("Сохранить записанные ноты в *.mid"),
                   key(Qt::Key_F9), &TForm1::mid1Click);
    txt3 = addItem(N1, "txt3", QStringLiteral("Сохранить записанные ноты в *.txt"),
                   key(Qt::Key_F10), &TForm1::txt3Click);
    txt4 = addItem(N1, "txt4", QStringLiteral("Загрузить ноты из *.txt"), key(Qt::Key_F11),
                   &TForm1::txt4Click);
    mid3 = addItem(N1, "mid3", QStringLiteral("Загрузить ноты из *.mid"), key(ctrl | Qt::Key_F11),
                   &TForm1::mid3Click);
    restore1 = addItem(N1, "restore1", QStringLiteral("Восстановить несохранённые ноты"),
                       key(Qt::Key_F12), &TForm1::restore1Click);
    N23 = AddSeparator(N1, "N23");
    N2 = addItem(N1, "N2", QStringLiteral("&Выход"), key(ctrl | Qt::Key_D), &TForm1::N2Click);

    N3 = AddSubmenu(MainMenu1, nullptr, "N3", QStringLiteral("Синтезатор"));
    N4 = addItem(N3, "N4", QStringLiteral("З&апоминать ноты"), key(ctrl | Qt::Key_A),
                 &TForm1::N4Click);
    N4->setCheckable(true);
    N15 = addItem(N3, "N15", QStringLiteral("Играть записанное"), key(Qt::Key_F5),
                  &TForm1::N15Click);
    stop1 = addItem(N3, "stop1", QStringLiteral("Остановить"), key(Qt::Key_F4),
                    &TForm1::stop1Click);
    N16 = addItem(N3, "N16", QStringLiteral("Очистить записанное"), key(Qt::Key_F6),
                  &TForm1::N16Click);
    N5 = AddSubmenu(nullptr, N3, "N5", QStringLiteral("Играть демо-мелодии"));
    N6 = addItem(N5, "N6", QStringLiteral("Кукарача"), key(Qt::Key_F1), &TForm1::N6Click);
    N7 = addItem(N5, "N7", QStringLiteral("Рыжий Конь"), key(Qt::Key_F2), &TForm1::N7Click);
    N8 = addItem(N5, "N8", QStringLiteral("\"А может быть ворона\""), key(Qt::Key_F3),
                 &TForm1::N8Click);
    N14 = addItem(N3, "N14", QStringLiteral("Запоминать вместе с октавой"), {},
                  &TForm1::N14Click);
    N14->setCheckable(true);
    N14->setChecked(true);
    N14->setVisible(false);
    N33 = AddSubmenu(nullptr, N3, "N33", QStringLiteral("Устройство вывода"));
    input1 = AddSubmenu(nullptr, N3, "input1", QStringLiteral("Устройство ввода"));
    // Ports come and go while the program runs: each opening lists them anew.
    connect(N33, &QMenu::aboutToShow, this, [this] {
        RunHandler([this] {
            in_->devices().Refresh();
            ShowDeviceItems();
        });
    });
    connect(input1, &QMenu::aboutToShow, this, [this] {
        RunHandler([this] {
            in_->inputDevices().Refresh();
            ShowInputItems();
        });
    });

    N21 = AddSubmenu(MainMenu1, nullptr, "N21", QStringLiteral("Справка"));
    N22 = addItem(N21, "N22", QStringLiteral("О программе"), {}, &TForm1::N22Click);

    NotesMenu = new QMenu(this);
    NotesMenu->setObjectName(QStringLiteral("NotesMenu"));
    N9 = addItem(NotesMenu, "N9", QStringLiteral("Играть"), key(Qt::Key_F5), &TForm1::N9Click);
    stop2 = addItem(NotesMenu, "stop2", QStringLiteral("Остановить"), key(Qt::Key_F4),
                    &TForm1::stop2Click);
    N10 = addItem(NotesMenu, "N10", QStringLiteral("Очистить"), key(Qt::Key_F6),
                  &TForm1::N10Click);
    N11 = addItem(NotesMenu, "N11", QStringLiteral("Удалить текущую"), key(Qt::Key_Delete),
                  &TForm1::N11Click);
    N12 = addItem(NotesMenu, "N12", QStringLiteral("Добавить в текущую позицию"),
                  key(Qt::Key_Insert), &TForm1::N12Click);
    N34 = addItem(NotesMenu, "N34", QStringLiteral("Уравнять длительность"), {},
                  &TForm1::N34Click);
    N25 = AddSubmenu(nullptr, NotesMenu, "N25", QStringLiteral("Добавить паузу"));
    N26 = addItem(N25, "N26", QStringLiteral("Целая"), key(ctrl | Qt::Key_F1), &TForm1::N26Click);
    N27 = addItem(N25, "N27", QStringLiteral("Вторая"), key(ctrl | Qt::Key_F2),
                  &TForm1::N27Click);
    N28 = addItem(N25, "N28", QStringLiteral("Четвертая"), key(ctrl | Qt::Key_F3),
                  &TForm1::N28Click);
    N29 = addItem(N25, "N29", QStringLiteral("Восьмая"), key(ctrl | Qt::Key_F4),
                  &TForm1::N29Click);
    N30 = addItem(N25, "N30", QStringLiteral("Шестнадцатая"), key(ctrl | Qt::Key_F5),
                  &TForm1::N30Click);
    N31 = addItem(N25, "N31", QStringLiteral("Тридцать вторая"), key(ctrl | Qt::Key_F6),
                  &TForm1::N31Click);
    N32 = addItem(N25, "N32", QStringLiteral("Шестьдесят четвертая"), key(ctrl | Qt::Key_F7),
                  &TForm1::N32Click);
    N13 = addItem(NotesMenu, "N13", QStringLiteral("Сохранить в *.mid файл"), key(Qt::Key_F9),
                  &TForm1::N13Click);
    txt1 = addItem(NotesMenu, "txt1", QStringLiteral("Сохранить ноты в *.txt файл"),
                   key(Qt::Key_F10), &TForm1::txt1Click);
    txt2 = addItem(NotesMenu, "txt2", QStringLiteral("Загрузить ноты из *.txt файла"),
                   key(Qt::Key_F11), &TForm1::txt2Click);
    mid2 = addItem(NotesMenu, "mid2", QStringLiteral("Загрузить ноты из *.mid файла"),
                   key(ctrl | Qt::Key_F11), &TForm1::mid2Click);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N17 = addItem(PopupMenu1, "N17", QStringLiteral("Восстановить"), {}, &TForm1::N17Click);
    N17->setVisible(false);
    N18 = addItem(PopupMenu1, "N18", QStringLiteral("Спрятать в трей"), {}, &TForm1::N18Click);
    N19 = addItem(PopupMenu1, "N19", QStringLiteral("Отлавливать нажатые клавиши"), {},
                  &TForm1::N19Click);
    N19->setCheckable(true);
    N19->setChecked(true);
    N24 = AddSeparator(PopupMenu1, "N24");
    N20 = addItem(PopupMenu1, "N20", QStringLiteral("Выход"), {}, &TForm1::N20Click);

    // The pop-up menu's keys act while the note list has the focus. Where
    // the menu bar has the same key, the bar's item steps back meanwhile
    // (two active items on one key would make Qt fire neither).
    for (QAction* a :
         {N9, stop2, N10, N11, N12, N26, N27, N28, N29, N30, N31, N32, N13, txt1, txt2, mid2}) {
        a->setShortcutContext(Qt::WidgetShortcut);
        rmbNotes->addAction(a);
    }
    sharedKeyItems_ = {N15, stop1, N16, mid1, txt3, txt4, mid3};
    menuBarKeyItems_ = {mid1, txt3, txt4, mid3, restore1, N2, N4, N15, stop1, N16, N6, N7, N8};
    connect(rmbNotes, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        NotesMenu->popup(rmbNotes->viewport()->mapToGlobal(pos));
    });
}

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
    keepItems(N33, DeviceItems, in_->devices().items().size(), "DeviceItem",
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
    keepItems(input1, InputItems, in_->inputDevices().items().size(), "InputItem",
              &TForm1::InputDeviceClick);
    refreshInputChecks();
}

void TForm1::refreshInputChecks() {
    const auto& items = in_->inputDevices().items();
    for (size_t k = 0; k < items.size() && k < InputItems.size(); ++k) {
        InputItems[k]->setText(k == 0 ? Utf8(kNoInputCaption)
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
    PanelList.clear();

    QStringList names;
    for (const char* name : kInstrumentNames) names << Utf8(name);
    Instruments->setItems(names);
    Instruments->setItemIndex(0);  // raises no change: no program change at start

    PanelList.assign(Panels.begin(), Panels.end());

    in_->output().SendController(7, 127);

    TrackBar2->setToolTip(FileTempoHint(TrackBar2->value()));
    trayHint_ = windowTitle();
    if (TrayIcon1) TrayIcon1->setToolTip(trayHint_);
    TrackBar1->setToolTip(QStringLiteral("Октава %1").arg(TrackBar1->value()));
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
    N2->trigger();
}

// --- Output device ----------------------------------------------------------

void TForm1::OutputDeviceClick(QAction* sender) {
    const auto it = std::find(DeviceItems.begin(), DeviceItems.end(), sender);
    if (it == DeviceItems.end()) return;
    const size_t index = static_cast<size_t>(it - DeviceItems.begin());
    if (!in_->devices().Switch(index, Instruments->itemIndex()))
        prompts_->Tell(this, {Prompts::Icon::Warning, Utf8(kDeviceWarningCaption),
                              Utf8(kDeviceOpenFailedText)});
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
        RunHandler([&] { prompts_->Tell(this, {Prompts::Icon::Warning, Utf8(kInputLoopCaption), text}); });
    });
}

void TForm1::InputDeviceClick(QAction* sender) {
    const auto it = std::find(InputItems.begin(), InputItems.end(), sender);
    if (it == InputItems.end()) return;
    if (!in_->ChooseInput(static_cast<size_t>(it - InputItems.begin())))
        prompts_->Tell(this, {Prompts::Icon::Warning, Utf8(kDeviceWarningCaption),
                              Utf8(kInputOpenFailedText)});
    refreshInputChecks();
}

// --- Octave and recording ---------------------------------------------------

void TForm1::TrackBar1Change() {
    in_->SetOctave(TrackBar1->value());
    TrackBar1->setToolTip(QStringLiteral("Октава %1").arg(TrackBar1->value()));
}

void TForm1::N4Click() {
    N4->setChecked(beat_->SwitchRecording());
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

// --- Commands of the note list, the note files, the demo tunes, the tray and
// the About box; their work comes with those features. --------------------------

void TForm1::TrackBar2Change() {
    TrackBar2->setToolTip(FileTempoHint(TrackBar2->value()));
    in_->player().SetFileTempo(TrackBar2->value());
    beat_->TempoChanged(TrackBar2->value());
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

void TForm1::N14Click() { N14->setChecked(!N14->isChecked()); }

void TForm1::rmbNotesClick() {
    in_->editor().Click([this](int32_t note, int32_t duration) {
        nte->setText(QString::number(note));
        lng->setText(QString::number(duration));
    });
}

void TForm1::Button1Click() { in_->editor().Apply(nte->text().toStdString(), lng->text().toStdString()); }
void TForm1::N12Click() { in_->editor().Insert(nte->text().toStdString(), lng->text().toStdString()); }
void TForm1::N11Click() { in_->editor().DeleteCurrent(); }
void TForm1::N9Click() { in_->editor().PlayAll(); }
void TForm1::N34Click() { in_->editor().Equalize(lng->text().toStdString()); }

void TForm1::N10Click() {
    if (prompts_->Ask(this, {Prompts::Icon::Warning, Utf8(kClearNotesTitle),
                             Utf8(kClearNotesQuestion)}))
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

void TForm1::N13Click() {
    N4->trigger();  // the export inverts the record switch
    sveFileName = ChangeFileExt(sveFileName, kMidiExtension);
    const auto path = dialogs_->Save(this, {Utf8(kSaveNotesTitle), Utf8(kMidiDialogFilter),
                                            Utf8(kMidiDefaultSuffix), sveFileName});
    if (!path) return;
    sveFileName = *path;
    const std::vector<std::string> entries = notes_.All();
    const WriteResult written =
        ExportMidiFile(entries, TrackBar2->value(), Instruments->itemIndex(), *path);
    finishSave(SavedAs::MidiFile, written, *path, entries);
}

void TForm1::txt1Click() {
    in_->recorder().SetRecordingOn(false);  // the check mark of N4 stays as it is
    sveFileName = ChangeFileExt(sveFileName, kTextExtension);
    const auto path = dialogs_->Save(this, {Utf8(kSaveNotesTitle), Utf8(kTextDialogFilter),
                                            Utf8(kTextDefaultSuffix), sveFileName});
    if (!path) return;
    sveFileName = *path;
    const std::vector<std::string> entries = notes_.All();
    finishSave(SavedAs::NoteFile, SaveNoteFile(*path, entries), *path, entries);
}

void TForm1::finishSave(SavedAs format, WriteResult result, const QString& path,
                        const std::vector<std::string>& entries) {
    if (result == WriteResult::Ok) {
        if (unsaved_) unsaved_->Saved(entries);
        return;
    }
    // A MIDI file's failure has a box of its own; a note file's is said by
    // the error report.
    if (format == SavedAs::MidiFile)
        prompts_->Tell(this, MidiWriteFailure(result, path));
    else
        ShowCommandErrorReport(result == WriteResult::CannotCreate
                                   ? CommandError::CannotCreate(path.toStdString())
                                   : CommandError::WriteFailed());
}

void TForm1::txt2Click() {
    in_->recorder().SetRecordingOn(false);
    const auto path = dialogs_->Open(this, {Utf8(kLoadNotesTitle), Utf8(kTextDialogFilter),
                                            Utf8(kTextDefaultSuffix), ldFileName});
    if (!path) return;
    ldFileName = *path;
    std::vector<std::string> entries = LoadNoteFile(*path);
    if (unsaved_) unsaved_->Saved(entries);
    notes_.SetAll(std::move(entries));
}

void TForm1::mid2Click() {
    in_->recorder().SetRecordingOn(false);  // as the text load: the check mark of N4 stays
    const auto path = dialogs_->Open(this, {Utf8(kLoadNotesTitle), Utf8(kMidiLoadFilter),
                                            Utf8(kMidiDefaultSuffix), ldMidiFileName});
    if (!path) return;
    ldMidiFileName = *path;
    MidiMelody melody;
    try {
        melody = LoadMidiMelody(*path);
    } catch (const MidiFileRefused& refused) {
        ShowErrorReport(MidiRefusalText(refused));
        return;
    }
    if (unsaved_) unsaved_->Saved(melody.entries);
    notes_.SetAll(std::move(melody.entries));
    // The durations are beats of the file's first tempo: the slider set to it
    // plays them as the file does. Its change handler sets hint and tempo.
    TrackBar2->setValue(SliderTempo(melody.firstTempo));
    if (melody.program) {
        Instruments->setItemIndex(*melody.program);
        // Sent even when it was selected already: at start the list shows
        // a program the device has not been sent.
        InstrumentsChange();
    }
}

void TForm1::restore1Click() {
    if (!unsaved_ || !unsaved_->HasEarlier()) return;
    // A file that is refused leaves the list as it is, without a question.
    std::vector<std::string> entries = unsaved_->LoadEarlier();
    if (notes_.Count() > 0) {
        if (!prompts_->Ask(this, {Prompts::Icon::Warning, Utf8(kRestoreNotesTitle),
                                  Utf8(kRestoreNotesQuestion)}))
            return;
    }
    notes_.SetAll(std::move(entries));
    unsaved_->EarlierRestored();
    restore1->setEnabled(unsaved_->HasEarlier());
}

// --- Tray icon, key catching and the About box ------------------------------

void TForm1::N17Click() { trayRestore(); }
void TForm1::N18Click() { trayMinimize(); }

void TForm1::N19Click() {
    PollingLoop& loop = in_->loop();
    loop.SetCatchKeysOn(!loop.CatchKeysOn());
    N19->setChecked(loop.CatchKeysOn());
    if (catch1) catch1->setChecked(loop.CatchKeysOn());
}

void TForm1::ShowInputGroupHint() {
    const QString hint = QString::fromUtf8(kInputGroupHint);
    for (QAction* item : {N19, catch1}) {
        if (!item) continue;
        item->setToolTip(hint);
        item->setStatusTip(hint);
        // A menu shows its items' hints only when asked to.
        for (QObject* menu : item->associatedObjects())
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
    N17->setVisible(true);
    N18->setVisible(false);
}

void TForm1::TrayIcon1Restore() {
    N17->setVisible(false);
    N18->setVisible(trayAvailable());
}

void TForm1::N22Click() {
    CreateAboutBox();
    AboutBox->ShowInFront();
}

}  // namespace velkaro

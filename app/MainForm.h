#pragma once
#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>
#include <vector>

#include "core/AppState.h"
#include "app/FileDialogs.h"
#include "app/LoopDriver.h"
#include "app/NoteListBox.h"
#include "core/Clock.h"
#include "midi/DeviceMenu.h"
#include "midi/MidiOutput.h"
#include "midi/Wait.h"
#include "notes/DemoTunes.h"
#include "notes/NoteEditing.h"
#include "notes/Playback.h"
#include "notes/UnsavedNotes.h"
#include "performance/KeyMap.h"
#include "performance/KeyStateSource.h"
#include "performance/MouseKeys.h"
#include "performance/PollingLoop.h"

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QSlider;
class QSystemTrayIcon;

namespace velkaro {

class KeyPanel;
class TAboutBox;
class SimpleCombo;

// The program's icon (a few piano keys), in the sizes the desktop asks for.
QIcon ProgramIcon();

// Connects an action's trigger to a handler that runs through the error
// report. A checkable action does not flip its own check mark: the handler
// decides it, as the check marks of the menus follow the program's state.
void ConnectHandler(QAction* action, QObject* context, std::function<void()> handler);

// The main window "Velkaro v1.6": instrument and note lists, note
// parameters, tempo and octave sliders, the on-screen piano, the menu bar and
// the pop-up menus. It hosts the keyboard polling loop, which runs from its
// first activation until Running is cleared.
class TForm1 : public QMainWindow, public LoopHost {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 691;
    static constexpr int kClientHeight = 348;

    // dialogs: the file dialogs to ask (Qt's own when null). unsaved: where
    // the list's unsaved entries are kept (nowhere when null).
    TForm1(AppState& state, KeyStateTable& keys, MidiOutput& out, Clock& clock,
           KeyStateSource& source, FileDialogs* dialogs = nullptr,
           UnsavedNotes* unsaved = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    // Controls, by the names the handlers use.
    QWidget* client = nullptr;  // the client area below the menu bar
    QFrame* Bevel1 = nullptr;
    QFrame* Bevel2 = nullptr;
    QSlider* TrackBar1 = nullptr;
    std::array<KeyPanel*, 36> Panels{};  // Panel1..Panel36
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* nte = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* lng = nullptr;
    QPushButton* Button1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    SimpleCombo* Instruments = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QListWidget* rmbNotes = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QSlider* TrackBar2 = nullptr;

    // Menu bar.
    QMenuBar* MainMenu1 = nullptr;
    QMenu* N1 = nullptr;
    QAction *mid1 = nullptr, *txt3 = nullptr, *txt4 = nullptr, *N23 = nullptr, *N2 = nullptr;
    QAction* restore1 = nullptr;  // "Восстановить несохранённые ноты" (F12)
    QMenu* N3 = nullptr;
    QAction *N4 = nullptr, *N15 = nullptr, *N16 = nullptr;
    QAction* stop1 = nullptr;  // "Остановить" (F4)
    // "Отлавливать нажатые клавиши" in this menu, where no tray carries N19.
    QAction* catch1 = nullptr;
    QMenu* N5 = nullptr;
    QAction *N6 = nullptr, *N7 = nullptr, *N8 = nullptr, *N14 = nullptr;
    QMenu* N33 = nullptr;
    QMenu* N21 = nullptr;
    QAction* N22 = nullptr;
    // Pop-up menu of the note list.
    QMenu* NotesMenu = nullptr;
    QAction *N9 = nullptr, *N10 = nullptr, *N11 = nullptr, *N12 = nullptr, *N34 = nullptr;
    QAction* stop2 = nullptr;  // "Остановить" (F4) while the list has the focus
    QMenu* N25 = nullptr;
    QAction *N26 = nullptr, *N27 = nullptr, *N28 = nullptr, *N29 = nullptr, *N30 = nullptr,
            *N31 = nullptr, *N32 = nullptr;
    QAction *N13 = nullptr, *txt1 = nullptr, *txt2 = nullptr;
    // Pop-up menu of the tray icon.
    QMenu* PopupMenu1 = nullptr;
    QAction *N17 = nullptr, *N18 = nullptr, *N19 = nullptr, *N24 = nullptr, *N20 = nullptr;

    // The device items under N33, mirroring deviceMenu().items().
    std::vector<QAction*> DeviceItems;
    // The on-screen keys in the loop's order, filled by FormCreate.
    std::vector<KeyPanel*> PanelList;

    // The hint of the tray icon.
    QString trayHint() const { return trayHint_; }
    // The tray icon; null where the desktop has no notification area.
    QSystemTrayIcon* TrayIcon1 = nullptr;
    // The About box, made hidden at start-up.
    TAboutBox* AboutBox = nullptr;
    void CreateAboutBox();
    // Whether a notification area is there to hide the window into.
    bool trayAvailable() const { return TrayIcon1 != nullptr; }

    AppState& state() { return state_; }
    KeyStateTable& keys() { return keys_; }
    MidiOutput& output() { return out_; }
    DeviceMenu& deviceMenu() { return deviceMenu_; }
    Waiter& waiter() { return waiter_; }
    LoopDriver& loopDriver() { return driver_; }
    PollingLoop& pollingLoop() { return loop_; }
    NoteListBox& notes() { return notesView_; }
    // The file names the two dialogs keep between uses.
    QString sveFileName, ldFileName;

    // LoopHost
    bool EditorsFocused() override;
    bool NotesFocused() override;
    void FocusOctaveSlider() override;
    void FocusNotes() override;
    void LowerPanels(int vk) override;
    void RaisePanels(int vk) override;
    int NoteCount() override;
    void AppendEntry(const std::string& entry) override;
    void SelectLastEntry() override;
    void InvokeDeleteCurrent() override;
    void RequestClose() override;
    bool OwnUiHasKeyboard() override;

public slots:
    void FormCreate();
    void FormActivate();
    void TrackBar1Change();
    void TrackBar2Change();
    void OutputDeviceClick(QAction* sender);
    void Panel1MouseDown(velkaro::KeyPanel* sender);
    void Panel1MouseUp(velkaro::KeyPanel* sender);

    // File menu.
    void mid1Click();
    void txt3Click();
    void txt4Click();
    void restore1Click();
    void N2Click();
    // Synthesizer menu.
    void N4Click();
    void N15Click();
    void N16Click();
    void stop1Click();
    void stop2Click();
    void N6Click();
    void N7Click();
    void N8Click();
    void N14Click();
    // Help menu.
    void N22Click();
    // Note list and its pop-up menu.
    void rmbNotesClick();
    void Button1Click();
    void N9Click();
    void N10Click();
    void N11Click();
    void N12Click();
    void N34Click();
    void N26Click();
    void N27Click();
    void N28Click();
    void N29Click();
    void N30Click();
    void N31Click();
    void N32Click();
    void N13Click();
    void txt1Click();
    void txt2Click();
    // Instrument list.
    void InstrumentsChange();
    void InstrumentsClick();
    void InstrumentsDblClick();
    // Tray menu.
    void N17Click();
    void N18Click();
    void N19Click();
    void N20Click();
    void TrayIcon1Minimize();
    void TrayIcon1Restore();

protected:
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void buildDeviceItems();
    void refreshDeviceChecks();
    void setNotesShortcutsActive(bool notesFocused);
    void addRest(int index);
    void buildTrayIcon();
    void watchUnsaved();
    void trayMinimize();  // the tray icon's Minimize
    void trayRestore();   // the tray icon's Restore
    QAction* addItem(QMenu* menu, const char* name, const QString& caption,
                     const QKeySequence& shortcut, void (TForm1::*handler)());

    AppState& state_;
    KeyStateTable& keys_;
    MidiOutput& out_;
    KeyStateSource& source_;
    DeviceMenu deviceMenu_;
    QtEventPump pump_;
    Waiter waiter_;
    PollingLoop loop_;
    LoopDriver driver_;
    MouseKeys mouse_;
    NoteListBox notesView_;
    MelodyPlayer player_;
    NoteEditor editor_;
    DemoTunePlayer demo_;
    std::unique_ptr<FileDialogs> ownDialogs_;
    FileDialogs* dialogs_;
    UnsavedNotes* unsaved_;
    QString trayHint_;
    bool shownOnce_ = false;
    bool activated_ = false;
    // Menu-bar items whose key the note list's pop-up menu uses as well.
    std::vector<QAction*> sharedKeyItems_;
    // Every menu-bar item with a shortcut: their keys win over the edit boxes.
    std::vector<QAction*> menuBarKeyItems_;
};

}  // namespace velkaro

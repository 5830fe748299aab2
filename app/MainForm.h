#pragma once
#include <QHash>
#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/FileDialogs.h"
#include "app/NoteFileCommands.h"
#include "app/Prompts.h"
#include "notes/NoteList.h"
#include "performance/LoopWindow.h"

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QMenuBar;
class QPushButton;
class QSlider;
class QSystemTrayIcon;

namespace velkaro {

class Instrument;
class KeyPanel;
class KeyboardWidget;
class NoteListModel;
class NoteListSelection;
class UnsavedNotes;
class TAboutBox;
class SimpleCombo;

// Connects an action's trigger to a handler that runs through the error
// report. A checkable action does not flip its own check mark: the handler
// decides it, as the check marks of the menus follow the program's state.
void ConnectHandler(QAction* action, QObject* context, std::function<void()> handler);

// The main window "Velkaro v1.6": instrument and note lists, note
// parameters, tempo and octave sliders, the on-screen piano, the menu bar and
// the pop-up menus. It lays out its controls, builds its menus from
// kMenuRows and wires both to the Instrument, the melody's list and the file
// commands: it stores nothing of the melody's and runs no rule or file work
// of its own. It tells the keyboard loop where the focus is and moves it.
// Tests find its controls by their object names.
class TForm1 : public QMainWindow, public LoopWindow, private NoteFileCommands::Window {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 691;
    static constexpr int kClientHeight = 348;

    // Lays out the controls and menus; opens nothing and asks nothing.
    // melody: the list it shows and edits, which outlives the window.
    // dialogs, prompts: what asks the user (Qt's own when null).
    explicit TForm1(NoteList& melody, FileDialogs* dialogs = nullptr, Prompts* prompts = nullptr,
                    QWidget* parent = nullptr);
    ~TForm1() override;

    // The instrument the window shows and commands, and where the list's
    // unsaved entries are kept (nowhere when null). Once, before start-up.
    void Attach(Instrument& instrument, UnsavedNotes* unsaved);
    // Where the list's unsaved entries are kept, given after start-up to a
    // window attached with none: from now on every change of the list is
    // kept, and entries the list holds already are kept at once. Once.
    void AttachUnsaved(UnsavedNotes* unsaved);
    // Runs `work` on the window's thread once the window has been painted
    // for the first time (or a second after it was first shown, should no
    // paint come: a window that starts minimized), through the error report
    // as a command would; at once when that has happened already. For what
    // start-up need not do before the window is seen.
    void AfterFirstPaint(std::function<void()> work);
    // Start-up's warning when no output device could be opened.
    void WarnDeviceBusy();
    // Mirrors the instrument's device menu in the "Устройство вывода" submenu.
    void ShowDeviceItems();
    // Mirrors the instrument's input menu in the "Устройство ввода" submenu.
    void ShowInputItems();

    // The About box, made hidden at start-up.
    void CreateAboutBox();
    // Says on "Отлавливать нажатые клавиши" (the tray's item and the menu
    // bar's) that the keyboard plays only while the window is in front, and
    // what would let it play behind other windows.
    void ShowInputGroupHint();
    // Whether a notification area is there to hide the window into.
    bool trayAvailable() const { return TrayIcon1 != nullptr; }
    // The hint of the tray icon.
    QString trayHint() const { return trayHint_; }
    // The melody's list, which the list box rmbNotes shows.
    NoteList& notes() { return notes_; }

    // What the keyboard loop asks of the window.
    bool EditorsFocused() override;
    bool NotesFocused() override;
    void FocusOctaveSlider() override;
    void FocusNotes() override;
    void RequestClose() override { close(); }

public slots:
    void FormCreate();
    void FormActivate();
    void TrackBar1Change();
    void TrackBar2Change();
    void OutputDeviceClick(QAction* sender);
    void InputDeviceClick(QAction* sender);
    void Panel1MouseDown(velkaro::KeyPanel* sender);
    void Panel1MouseUp(velkaro::KeyPanel* sender);

    // File menu.
    void mid1Click();
    void txt3Click();
    void txt4Click();
    void mid3Click();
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
    void mid2Click();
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
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the file commands ask of the window.
    QWidget* DialogParent() override { return this; }
    void InvertRecordSwitch() override;
    void RecordingOff() override;
    int32_t FileTempo() override;
    int32_t Program() override;
    void ShowTempo(int32_t bpm) override;
    void ChooseProgram(int32_t program) override;
    void RestoreAvailable(bool available) override;

    void runAfterFirstPaint();

    void buildControls();
    // The menus of kMenuRows, and which of their keys act where.
    void buildMenus();
    // The menu item or menu of that object name; null when there is none
    // (catch1 where a tray carries N19).
    QAction* item(const char* name) const;
    QMenu* menu(const char* name) const;
    void refreshDeviceChecks();
    // Says which input (its full port name) was closed for giving back
    // what the output sends.
    void warnInputLoop(const std::string& port);
    void refreshInputChecks();
    // Makes `menu` hold `count` checkable items named prefix0, prefix1, ...
    // in `items`, keeping the ones it has; a click on one runs `click`.
    void keepItems(QMenu* menu, std::vector<QAction*>& items, size_t count, const char* prefix,
                   void (TForm1::*click)(QAction*));
    void setNotesShortcutsActive(bool notesFocused);
    void addRest(int index);
    void buildTrayIcon();
    void watchUnsaved();
    void trayMinimize();  // the tray icon's Minimize
    void trayRestore();   // the tray icon's Restore

    // Controls, by the names the handlers use.
    QWidget* client = nullptr;  // the client area below the menu bar
    QFrame* Bevel1 = nullptr;
    QFrame* Bevel2 = nullptr;
    QSlider* TrackBar1 = nullptr;
    KeyboardWidget* Keyboard = nullptr;  // Panel1..Panel36
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* nte = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* lng = nullptr;
    QPushButton* Button1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    SimpleCombo* Instruments = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QListView* rmbNotes = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QSlider* TrackBar2 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    // The menus and their items, by object name (kMenuRows).
    QHash<QString, QMenu*> menus_;
    QHash<QString, QAction*> items_;
    // The tray icon; null where the desktop has no notification area.
    QSystemTrayIcon* TrayIcon1 = nullptr;
    TAboutBox* AboutBox = nullptr;

    // The device items under N33, mirroring the instrument's device menu.
    std::vector<QAction*> DeviceItems;
    // The items under input1, mirroring the instrument's input menu.
    std::vector<QAction*> InputItems;

    Instrument* in_ = nullptr;
    // The melody, and what shows it in rmbNotes.
    NoteList& notes_;
    std::unique_ptr<NoteListModel> notesModel_;
    std::unique_ptr<NoteListSelection> notesSelection_;
    std::unique_ptr<FileDialogs> ownDialogs_;
    std::unique_ptr<Prompts> ownPrompts_;
    Prompts* prompts_;
    NoteFileCommands files_;
    UnsavedNotes* unsaved_ = nullptr;
    QString trayHint_;
    bool shownOnce_ = false;
    bool activated_ = false;
    bool painted_ = false;
    bool afterFirstPaintDone_ = false;
    std::vector<std::function<void()>> afterFirstPaint_;
    // Menu-bar items whose key the note list's pop-up menu uses as well.
    std::vector<QAction*> sharedKeyItems_;
    // Every menu-bar item with a shortcut: their keys win over the edit boxes.
    std::vector<QAction*> menuBarKeyItems_;
};

}  // namespace velkaro

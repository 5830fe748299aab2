#pragma once
#include <QKeySequence>
#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/FileDialogs.h"
#include "app/Prompts.h"
#include "core/FileIO.h"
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

class AudioFileCommands;
class BeatCommands;
class Instrument;
class KeyPanel;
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
// the pop-up menus. It shows an Instrument and the melody's list and hands
// them the user's commands; it tells the keyboard loop where the focus is
// and moves it. Tests find its controls by their object names.
class TForm1 : public QMainWindow, public LoopWindow {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 691;
    static constexpr int kClientHeight = 348;

    // Lays out the controls and menus; opens nothing and asks nothing.
    // dialogs, prompts: what asks the user (Qt's own when null).
    explicit TForm1(FileDialogs* dialogs = nullptr, Prompts* prompts = nullptr,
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
    void runAfterFirstPaint();

    void buildControls();
    void buildMenus();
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
    // The end of every save of the list, as a note file or a MIDI file: a
    // failure is told (the old file is kept), a success makes the entries
    // the saved ones.
    enum class SavedAs { NoteFile, MidiFile };
    void finishSave(SavedAs format, WriteResult result, const QString& path,
                    const std::vector<std::string>& entries);
    void buildTrayIcon();
    void watchUnsaved();
    void trayMinimize();  // the tray icon's Minimize
    void trayRestore();   // the tray icon's Restore
    QAction* addItem(QMenu* menu, const char* name, const QString& caption,
                     const QKeySequence& shortcut, void (TForm1::*handler)());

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
    QListView* rmbNotes = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QSlider* TrackBar2 = nullptr;

    // Menu bar.
    QMenuBar* MainMenu1 = nullptr;
    QMenu* N1 = nullptr;
    QAction *mid1 = nullptr, *txt3 = nullptr, *txt4 = nullptr, *N23 = nullptr, *N2 = nullptr;
    QAction* mid3 = nullptr;  // "Загрузить ноты из *.mid" (Ctrl+F11)
    QAction* restore1 = nullptr;  // "Восстановить несохранённые ноты" (F12)
    QMenu* N3 = nullptr;
    QAction *N4 = nullptr, *N15 = nullptr, *N16 = nullptr;
    QAction* stop1 = nullptr;  // "Остановить" (F4)
    // "Отлавливать нажатые клавиши" in this menu, where no tray carries N19.
    QAction* catch1 = nullptr;
    QMenu* N5 = nullptr;
    QAction *N6 = nullptr, *N7 = nullptr, *N8 = nullptr, *N14 = nullptr;
    QMenu* N33 = nullptr;
    QMenu* input1 = nullptr;  // "Устройство ввода"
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
    QAction* mid2 = nullptr;  // "Загрузить ноты из *.mid файла" (Ctrl+F11)
    // Pop-up menu of the tray icon.
    QMenu* PopupMenu1 = nullptr;
    QAction *N17 = nullptr, *N18 = nullptr, *N19 = nullptr, *N24 = nullptr, *N20 = nullptr;
    // The tray icon; null where the desktop has no notification area.
    QSystemTrayIcon* TrayIcon1 = nullptr;
    TAboutBox* AboutBox = nullptr;

    // The device items under N33, mirroring the instrument's device menu.
    std::vector<QAction*> DeviceItems;
    // The items under input1, mirroring the instrument's input menu.
    std::vector<QAction*> InputItems;
    // The on-screen keys in the loop's order, filled by FormCreate.
    std::vector<KeyPanel*> PanelList;
    // The file names the dialogs keep between uses: the save dialog, the
    // text load's and the MIDI load's.
    QString sveFileName, ldFileName, ldMidiFileName;

    Instrument* in_ = nullptr;
    std::unique_ptr<BeatCommands> beat_;  // the metronome's and quantize's items
    std::unique_ptr<AudioFileCommands> audio_;  // the audio file's items
    // The melody, and what shows it in rmbNotes (gone before it).
    NoteList notes_;
    std::unique_ptr<NoteListModel> notesModel_;
    std::unique_ptr<NoteListSelection> notesSelection_;
    std::unique_ptr<FileDialogs> ownDialogs_;
    FileDialogs* dialogs_;
    std::unique_ptr<Prompts> ownPrompts_;
    Prompts* prompts_;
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

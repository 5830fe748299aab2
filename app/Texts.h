#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "app/Prompts.h"
#include "core/CommandError.h"
#include "core/FileIO.h"
#include "smf/MidiImport.h"

// Every text the user reads, in Russian (UTF-8), in one place: the menus,
// the controls, the About box, the messages and the wording of what the
// folders below report. Nothing else in app/ writes a word the user sees.

namespace velkaro {

class TForm1;

inline QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// --- The menus ---------------------------------------------------------------------

// One entry of the window's menus: a menu, an item or a separator, where it
// stands, and for an item its key and the window's handler it runs. The
// window builds its menus from kMenuRows, in order, and finds them by name.
// A new command is one row here (and its handler in TForm1).
struct MenuRow {
    enum class Kind { Menu, Item, Separator };
    enum Flag : unsigned { Checkable = 1, Checked = 2, Hidden = 4, WithoutTray = 8 };
    using Handler = void (TForm1::*)();

    Kind kind;
    const char* parent;   // the menu it stands in: kMenuBar, kPopup or a Menu row's name
    const char* name;     // the object name tests and code find it by
    const char* caption;  // UTF-8; "&" marks the access letter
    int shortcut;         // a Qt key combined with its modifiers; 0 for none
    Handler run;          // null for menus and separators
    unsigned flags;       // Flag bits; WithoutTray: only where no tray is there

    static constexpr MenuRow Menu(const char* parent, const char* name, const char* caption) {
        return {Kind::Menu, parent, name, caption, 0, nullptr, 0};
    }
    static constexpr MenuRow Item(const char* parent, const char* name, const char* caption,
                                  int shortcut, Handler run, unsigned flags = 0) {
        return {Kind::Item, parent, name, caption, shortcut, run, flags};
    }
    static constexpr MenuRow Separator(const char* parent, const char* name, unsigned flags = 0) {
        return {Kind::Separator, parent, name, "", 0, nullptr, flags};
    }
};
// A menu of the menu bar, and a pop-up menu of its own (the note list's, the
// tray icon's).
inline constexpr char kMenuBar[] = "MainMenu1";  // one address: rows are told apart by it
inline constexpr const char* kPopup = nullptr;
extern const std::vector<MenuRow> kMenuRows;

// --- The windows and their controls ------------------------------------------------

inline constexpr const char* kProgramName = "Velkaro";  // the error report's caption too
inline constexpr const char* kFormCaption = "Velkaro v1.6";
inline constexpr const char* kNoteGroupCaption = "Параметры ноты:";
inline constexpr const char* kNoteCodeLabel = "Код ноты:";
inline constexpr const char* kDurationLabel = "Длительность:";
inline constexpr const char* kApplyCaption = "Применить";
inline constexpr const char* kInstrumentsCaption = "Инструменты";
inline constexpr const char* kNotesCaption = "Записанные ноты";
inline constexpr const char* kTempoCaption = "Темп midi-файл";
// The octave slider's hint before start-up, and for a position after it.
inline constexpr const char* kOctaveHint = "Октава";
QString OctaveHint(int32_t position);

// The About box.
inline constexpr const char* kAboutTitle = "О программе";
inline constexpr const char* kAboutProduct = "Программный Velkaro";
inline constexpr const char* kAboutVersion = "Версия программы: 1.6";
inline constexpr const char* kAboutComments = "© 2026 команда Velkaro";
inline constexpr const char* kAboutOk = "OK";

// The instrument list's names of the 128 General MIDI programs, in program
// order: the entry's position in the list is the program number sent.
constexpr int kInstrumentCount = 128;
extern const std::array<const char*, kInstrumentCount> kInstrumentNames;

// --- Messages ----------------------------------------------------------------------

// The output device's warnings.
inline constexpr const char* kDeviceWarningCaption = "Указан неправильный дескриптор устройства";
inline constexpr const char* kDeviceBusyText =
    "Устройство уже используется. Освободите устройство и повторите попытку.";
inline constexpr const char* kDeviceOpenFailedText = "Невозможно открыть устройство вывода!";
// The program's own output port in the output-device submenu.
inline constexpr const char* kOwnPortCaption = "Velkaro (виртуальный порт)";

// The input-device submenu: its first item (no input) and the warning when
// a port would not open.
inline constexpr const char* kNoInputCaption = "Нет";
inline constexpr const char* kInputOpenFailedText = "Невозможно открыть устройство ввода!";
// What is said (warning, OK) when the chosen input gave back what the
// output sends and was closed for it: one line naming both, as their
// submenus caption them.
inline constexpr const char* kInputLoopCaption = "Петля MIDI";
QString InputLoopText(const QString& input, const QString& output);

// The hint of "Отлавливать нажатые клавиши" where the keyboard plays only
// while the window is in front and access to the kernel's keyboards would
// let it play behind other windows too.
inline constexpr const char* kInputGroupHint =
    "На этом рабочем столе (Wayland) клавиши ловятся, только пока окно Velkaro "
    "впереди. Чтобы играть поверх других окон, нужен доступ к клавиатурам "
    "/dev/input/event*: добавьте себя в группу input командой\n"
    "sudo usermod -aG input $USER\n"
    "и войдите в систему заново.";

// The two file dialogs of the note list (the save dialog serves the MIDI
// export too), as Qt name filters.
inline constexpr const char* kSaveNotesTitle = "Сохранить ноты";
inline constexpr const char* kLoadNotesTitle = "Загрузить ноты";
inline constexpr const char* kTextDialogFilter = "Текстовые файлы(*.txt)";
inline constexpr const char* kMidiDialogFilter = "MIDI-файлы(*.mid)";
// The open dialog of MIDI files, a dialog of its own: it keeps its own file
// name, and takes both extensions in use.
inline constexpr const char* kMidiLoadFilter = "MIDI-файлы(*.mid *.midi)";

// The hint of an on-screen key: the name of its note ("ДО" .. "СИ"), from
// the key's offset in semitones within the key map.
QString NoteNameHint(int offset);

// The file-tempo slider's hint for a position.
QString FileTempoHint(int32_t position);

// The questions of the note list's Clear and of the restore of unsaved notes.
inline constexpr const char* kClearNotesTitle = "Очиста списка нот";
inline constexpr const char* kClearNotesQuestion = "Вы действительно желаете очистить список нот?";
inline constexpr const char* kRestoreNotesTitle = "Восстановление нот";
inline constexpr const char* kRestoreNotesQuestion =
    "Заменить записанные ноты несохранёнными нотами прошлого запуска?";

// What the error report says about a MIDI file that is not loaded: the file
// and what is wrong with it, with the track and byte where that is known.
QString MidiRefusalText(const MidiFileRefused& refusal);

// What is said (error icon, OK) when the MIDI export could not write its
// file.
Prompts::Message MidiWriteFailure(WriteResult result, const QString& fileName);

// What the error report says about a failed command (before the full stop
// that ErrorReportText may add).
QString CommandErrorText(const CommandError& error);

}  // namespace velkaro

#pragma once
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace velkaro {

// The window's file dialogs (sveNotes and ldNotes). The window keeps each
// dialog's file name between uses; a dialog is asked with the name to offer
// and gives the chosen path, or nothing when cancelled.
class FileDialogs {
public:
    struct Request {
        QString title;
        QString filter;         // a Qt name filter, e.g. "MIDI-файлы(*.mid)"
        QString defaultSuffix;  // without the dot
        QString fileName;       // offered to the user
    };
    virtual ~FileDialogs() = default;
    // A save dialog: asks before overwriting an existing file.
    virtual std::optional<QString> Save(QWidget* parent, const Request& request) = 0;
    // An open dialog that accepts a name that does not exist.
    virtual std::optional<QString> Open(QWidget* parent, const Request& request) = 0;
};

// Qt's own file dialogs, modal to the window.
std::unique_ptr<FileDialogs> CreateQtFileDialogs();

}  // namespace velkaro

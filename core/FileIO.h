#pragma once
#include <QString>
#include <QStringView>
#include <string_view>

// Saving files so that a failed save never costs the file that was there,
// and the file-name rule shared by the save dialog's two uses.

namespace velkaro {

// Gives a file name the extension ext (with its "."): the extension of the
// last path component, from its last "." on, is replaced; a name without one
// gets ext appended; an empty name becomes ext. A "." in a folder name is no
// extension ("/home/a.b/song" gives "/home/a.b/song.txt").
QString ChangeFileExt(const QString& fileName, QStringView ext);

enum class WriteResult {
    Ok,
    CannotCreate,  // the file could not be created or replaced; it is untouched
    WriteFailed,   // the bytes did not all reach the disk; the old file is untouched
};

// Writes bytes as the whole content of fileName. A regular file (or a new
// one) is written to a temporary file beside it and renamed over it only
// when every byte is on disk (QSaveFile). An existing file that is not
// regular (a device, a pipe) is written in place, since renaming over it
// would replace it.
WriteResult WriteFileSafely(const QString& fileName, std::string_view bytes);

}  // namespace velkaro

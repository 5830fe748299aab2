#include "core/FileIO.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace velkaro {

QString ChangeFileExt(const QString& fileName, QStringView ext) {
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const qsizetype stem = dot > slash ? dot : fileName.size();
    QString result = fileName.left(stem);
    result.append(ext);
    return result;
}

namespace {

template <typename File>
bool WriteAll(File& file, std::string_view bytes) {
    return file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
}

}  // namespace

WriteResult WriteFileSafely(const QString& fileName, std::string_view bytes) {
    if (fileName.isEmpty()) return WriteResult::CannotCreate;
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return WriteResult::CannotCreate;
        const bool written = WriteAll(file, bytes) && file.flush();
        file.close();
        return written && file.error() == QFileDevice::NoError ? WriteResult::Ok
                                                                : WriteResult::WriteFailed;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return WriteResult::CannotCreate;
    // A small file stays in the device's buffer until flushed, and commit()
    // ignores a flush that wrote only part of it (a full disk): flush first.
    if (!WriteAll(file, bytes) || !file.flush()) {
        file.cancelWriting();
        return WriteResult::WriteFailed;
    }
    return file.commit() ? WriteResult::Ok : WriteResult::WriteFailed;
}

}  // namespace velkaro

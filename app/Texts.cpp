#include "app/Texts.h"

namespace velkaro {

QString NoteNameHint(int offset) {
    static const char* const kNames[12] = {"ДО",   "ДО#",   "РЕ", "РЕ#", "МИ", "ФА",
                                           "ФА#",  "СОЛЬ",  "СОЛЬ#", "ЛЯ", "ЛЯ#", "СИ"};
    return QString::fromUtf8(kNames[((offset % 12) + 12) % 12]);
}

QString FileTempoHint(int32_t position) {
    return QStringLiteral("Файл будет записан с темпом %1").arg(position);
}

Prompts::Message MidiWriteFailure(WriteResult result, const QString& fileName) {
    const QString caption = QStringLiteral("Ошибка записи в файл");
    if (result == WriteResult::CannotCreate)
        return {Prompts::Icon::Critical, caption, QStringLiteral("Невозможно открыть файл %1\nВозможно, он защищен от "
                                        "записи или занят другим приложением.")
                             .arg(fileName)};
    return {Prompts::Icon::Critical, caption,
            QStringLiteral("Не удалось записать файл %1\nВозможно, на диске не хватает места.")
                .arg(fileName)};
}

}  // namespace velkaro

#include "app/Texts.h"

namespace velkaro {

QString NoteNameHint(int offset) {
    static const char* const kNames[12] = {"ДО",   "ДО#",   "РЕ", "РЕ#", "МИ", "ФА",
                                           "ФА#",  "СОЛЬ",  "СОЛЬ#", "ЛЯ", "ЛЯ#", "СИ"};
    return QString::fromUtf8(kNames[((offset % 12) + 12) % 12]);
}

QString NoteRowName(int note) { return NoteNameHint(note) + QString::number(note / 12); }

QString RollEntryDescription(int index, int row, int64_t length, const std::string& entry) {
    const QString text = QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size()));
    QString what;
    if (row == -1)
        what = QStringLiteral("пауза %1 мс").arg(length);
    else if (row >= 0 && row <= 127)
        what = QStringLiteral("%1, %2 мс").arg(NoteRowName(row)).arg(length);
    else if (row == 128)
        what = QStringLiteral("нота вне 0..127, %1 мс").arg(length);
    else
        what = QStringLiteral("запись не читается");
    return QStringLiteral("Запись %1 (%2): %3").arg(index + 1).arg(text, what);
}

QString InputLoopText(const QString& input, const QString& output) {
    return QStringLiteral("Устройство ввода «%1» возвращает всё, что посылается на устройство "
                          "вывода «%2», и отключено, чтобы ноты не ходили по кругу.")
        .arg(input, output);
}

QString FileTempoHint(int32_t position) {
    return QStringLiteral("Файл будет записан с темпом %1").arg(position);
}

QString MidiRefusalText(const MidiFileRefused& r) {
    const QString where = QStringLiteral(" (дорожка %1, байт %2)").arg(r.track()).arg(r.offset());
    const QString hex = QStringLiteral("%1").arg(r.value(), 2, 16, QLatin1Char('0')).toUpper();
    QString why;
    switch (r.why()) {
        case MidiRefusal::TooLarge:
            why = QStringLiteral("он больше %1 МБ, а файл нот так велик не бывает").arg(r.value() >> 20);
            break;
        case MidiRefusal::NotMidi:
            why = QStringLiteral("это не MIDI-файл (он не начинается с заголовка MThd)");
            break;
        case MidiRefusal::ShortHeader:
            why = QStringLiteral("его заголовок короче 6 байт");
            break;
        case MidiRefusal::ChunkPastEnd:
            why = QStringLiteral("длина блока (%1 байт) выходит за конец файла").arg(r.value()) +
                  (r.track() > 0 ? QStringLiteral(" (дорожка %1)").arg(r.track()) : QString());
            break;
        case MidiRefusal::Format2:
            why = QStringLiteral("это MIDI-файл формата 2 (независимые мелодии), а читаются форматы 0 и 1");
            break;
        case MidiRefusal::UnknownFormat:
            why = QStringLiteral("неизвестный формат MIDI-файла %1").arg(r.value());
            break;
        case MidiRefusal::SmpteDivision:
            why = QStringLiteral("время в нём считается в кадрах SMPTE, а читается только время в долях четверти");
            break;
        case MidiRefusal::ZeroDivision:
            why = QStringLiteral("в его заголовке 0 тиков на четверть");
            break;
        case MidiRefusal::MissingTracks:
            why = QStringLiteral("в нём меньше дорожек, чем %1 в его заголовке").arg(r.value());
            break;
        case MidiRefusal::LongNumber:
            why = QStringLiteral("число переменной длины длиннее четырёх байт") + where;
            break;
        case MidiRefusal::NoStatus:
            why = QStringLiteral("байт данных без байта статуса") + where;
            break;
        case MidiRefusal::BadDataByte:
            why = QStringLiteral("байт %1h там, где должен быть байт данных (меньше 80h)").arg(hex) + where;
            break;
        case MidiRefusal::BadStatus:
            why = QStringLiteral("байт статуса %1h, которому нет места в MIDI-файле").arg(hex) + where;
            break;
        case MidiRefusal::CutShort:
            why = QStringLiteral("событие обрывается на конце дорожки") + where;
            break;
        case MidiRefusal::BadTempo:
            why = QStringLiteral("неверное событие темпа") + where;
            break;
        case MidiRefusal::EntryTooLong:
            why = QStringLiteral("в нём нота или пауза длиннее 2147483647 мс, а такой записи в списке нет");
            break;
        case MidiRefusal::TooManyEntries:
            why = QStringLiteral("в его мелодии больше %1 нот и пауз, а столько нот в список не входит")
                      .arg(r.value());
            break;
    }
    return QStringLiteral("Файл %1 не загружен: %2").arg(QString::fromStdString(r.file()), why);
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

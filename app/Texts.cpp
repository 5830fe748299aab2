// Every text the program shows, in one place: the menus (one row per item,
// with what the item runs), the captions and hints of the controls, the
// About box, the messages and questions, the error report's wording of the
// failures below app/, and the instrument names.
#include "app/Texts.h"

#include <Qt>
#include <QKeyCombination>
#include <string>

#include "app/MainForm.h"

namespace velkaro {

namespace {

constexpr int Ctrl(Qt::Key key) { return QKeyCombination(Qt::ControlModifier, key).toCombined(); }

using M = MenuRow;

}  // namespace

// --- The menus ---------------------------------------------------------------------
// In the order the items stand. Each item's handler is the TForm1 slot named
// after it; an item of the note list's pop-up menu with a key acts while the
// list has the focus, and a menu-bar item with the same key steps back then.

const std::vector<MenuRow> kMenuRows = {
    M::Menu(kMenuBar, "N1", "Файл"),
    M::Item("N1", "mid1", "Сохранить записанные ноты в *.mid", Qt::Key_F9, &TForm1::mid1Click),
    M::Item("N1", "txt3", "Сохранить записанные ноты в *.txt", Qt::Key_F10, &TForm1::txt3Click),
    M::Item("N1", "txt4", "Загрузить ноты из *.txt", Qt::Key_F11, &TForm1::txt4Click),
    M::Item("N1", "mid3", "Загрузить ноты из *.mid", Ctrl(Qt::Key_F11), &TForm1::mid3Click),
    M::Item("N1", "restore1", "Восстановить несохранённые ноты", Qt::Key_F12, &TForm1::restore1Click),
    M::Separator("N1", "N23"),
    M::Item("N1", "N2", "&Выход", Ctrl(Qt::Key_D), &TForm1::N2Click),

    M::Menu(kMenuBar, "N3", "Синтезатор"),
    M::Item("N3", "N4", "З&апоминать ноты", Ctrl(Qt::Key_A), &TForm1::N4Click, M::Checkable),
    M::Item("N3", "N15", "Играть записанное", Qt::Key_F5, &TForm1::N15Click),
    M::Item("N3", "stop1", "Остановить", Qt::Key_F4, &TForm1::stop1Click),
    M::Item("N3", "N16", "Очистить записанное", Qt::Key_F6, &TForm1::N16Click),
    M::Menu("N3", "N5", "Играть демо-мелодии"),
    M::Item("N5", "N6", "Кукарача", Qt::Key_F1, &TForm1::N6Click),
    M::Item("N5", "N7", "Рыжий Конь", Qt::Key_F2, &TForm1::N7Click),
    M::Item("N5", "N8", "\"А может быть ворона\"", Qt::Key_F3, &TForm1::N8Click),
    M::Item("N3", "N14", "Запоминать вместе с октавой", 0, &TForm1::N14Click,
            M::Checkable | M::Checked | M::Hidden),
    M::Menu("N3", "N33", "Устройство вывода"),
    M::Menu("N3", "input1", "Устройство ввода"),
    // The switch of key catching within reach where no tray carries N19.
    M::Separator("N3", "N39", M::WithoutTray),
    M::Item("N3", "catch1", "Отлавливать нажатые клавиши", 0, &TForm1::N19Click,
            M::Checkable | M::Checked | M::WithoutTray),

    M::Menu(kMenuBar, "N21", "Справка"),
    M::Item("N21", "N22", "О программе", 0, &TForm1::N22Click),

    M::Menu(kPopup, "NotesMenu", ""),
    M::Item("NotesMenu", "N9", "Играть", Qt::Key_F5, &TForm1::N9Click),
    M::Item("NotesMenu", "stop2", "Остановить", Qt::Key_F4, &TForm1::stop2Click),
    M::Item("NotesMenu", "N10", "Очистить", Qt::Key_F6, &TForm1::N10Click),
    M::Item("NotesMenu", "N11", "Удалить текущую", Qt::Key_Delete, &TForm1::N11Click),
    M::Item("NotesMenu", "N12", "Добавить в текущую позицию", Qt::Key_Insert, &TForm1::N12Click),
    M::Item("NotesMenu", "N34", "Уравнять длительность", 0, &TForm1::N34Click),
    M::Menu("NotesMenu", "N25", "Добавить паузу"),
    M::Item("N25", "N26", "Целая", Ctrl(Qt::Key_F1), &TForm1::N26Click),
    M::Item("N25", "N27", "Вторая", Ctrl(Qt::Key_F2), &TForm1::N27Click),
    M::Item("N25", "N28", "Четвертая", Ctrl(Qt::Key_F3), &TForm1::N28Click),
    M::Item("N25", "N29", "Восьмая", Ctrl(Qt::Key_F4), &TForm1::N29Click),
    M::Item("N25", "N30", "Шестнадцатая", Ctrl(Qt::Key_F5), &TForm1::N30Click),
    M::Item("N25", "N31", "Тридцать вторая", Ctrl(Qt::Key_F6), &TForm1::N31Click),
    M::Item("N25", "N32", "Шестьдесят четвертая", Ctrl(Qt::Key_F7), &TForm1::N32Click),
    M::Item("NotesMenu", "N13", "Сохранить в *.mid файл", Qt::Key_F9, &TForm1::N13Click),
    M::Item("NotesMenu", "txt1", "Сохранить ноты в *.txt файл", Qt::Key_F10, &TForm1::txt1Click),
    M::Item("NotesMenu", "txt2", "Загрузить ноты из *.txt файла", Qt::Key_F11, &TForm1::txt2Click),
    M::Item("NotesMenu", "mid2", "Загрузить ноты из *.mid файла", Ctrl(Qt::Key_F11), &TForm1::mid2Click),

    M::Menu(kPopup, "PopupMenu1", ""),
    M::Item("PopupMenu1", "N17", "Восстановить", 0, &TForm1::N17Click, M::Hidden),
    M::Item("PopupMenu1", "N18", "Спрятать в трей", 0, &TForm1::N18Click),
    M::Item("PopupMenu1", "N19", "Отлавливать нажатые клавиши", 0, &TForm1::N19Click,
            M::Checkable | M::Checked),
    M::Separator("PopupMenu1", "N24"),
    M::Item("PopupMenu1", "N20", "Выход", 0, &TForm1::N20Click),
};

// --- Messages ----------------------------------------------------------------------

QString NoteNameHint(int offset) {
    static const char* const kNames[12] = {"ДО",   "ДО#",   "РЕ", "РЕ#", "МИ", "ФА",
                                           "ФА#",  "СОЛЬ",  "СОЛЬ#", "ЛЯ", "ЛЯ#", "СИ"};
    return QString::fromUtf8(kNames[((offset % 12) + 12) % 12]);
}

QString InputLoopText(const QString& input, const QString& output) {
    return QStringLiteral("Устройство ввода «%1» возвращает всё, что посылается на устройство "
                          "вывода «%2», и отключено, чтобы ноты не ходили по кругу.")
        .arg(input, output);
}

QString OctaveHint(int32_t position) { return QStringLiteral("Октава %1").arg(position); }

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

// --- The error report's wording of failed commands ---------------------------------

namespace {

std::string Number(size_t n) { return std::to_string(n); }
std::string Megabytes(size_t bytes) { return std::to_string(bytes >> 20); }

std::string RefusalText(const CommandError& e) {
    switch (e.refusal()) {
        case RecoveryRefusal::NotRecoveryFile:
            return "это не файл несохранённых нот";
        case RecoveryRefusal::TooLarge:
            return "он больше " + Megabytes(e.limit()) + " МБ";
        case RecoveryRefusal::Altered:
            return "он повреждён (обрезан или изменён)";
        case RecoveryRefusal::ZeroByte:
            return "он повреждён (в нём нулевой байт)";
        case RecoveryRefusal::LineTooLong:
            return "в нём есть строка длиннее " + Number(e.limit()) + " байт";
        case RecoveryRefusal::TooManyLines:
            return "в нём больше " + Number(e.limit()) + " строк";
    }
    return {};
}

// Assembled as UTF-8 bytes: the file name and the entry text come as bytes.
std::string Utf8Text(const CommandError& e) {
    switch (e.kind()) {
        case CommandErrorKind::CannotOpen:
            return "Cannot open file " + e.file();
        case CommandErrorKind::ReadFailed:
            return "Stream read error";
        case CommandErrorKind::CannotCreate:
            return "Cannot create file " + e.file();
        case CommandErrorKind::WriteFailed:
            return "Stream write error";
        case CommandErrorKind::TooManyLines:
            return "Файл " + e.file() + " не загружен: в нём больше " + Number(e.limit()) +
                   " строк, а столько нот в список не входит";
        case CommandErrorKind::FileTooLarge:
            return "Файл " + e.file() + " не загружен: он больше " + Megabytes(e.limit()) +
                   " МБ, а файл нот так велик не бывает";
        case CommandErrorKind::LineTooLong:
            return "Файл " + e.file() + " не загружен: в нём есть строка длиннее " +
                   Number(e.limit()) + " байт, а это не запись ноты";
        case CommandErrorKind::RecoveryRefused:
            return "Файл несохранённых нот " + e.file() + " не загружен: " + RefusalText(e) +
                   ". Файл оставлен на месте";
        case CommandErrorKind::NotAnInteger:
            return "'" + e.text() + "' is not a valid integer value";
        case CommandErrorKind::IndexOutOfBounds:
            return "List index out of bounds (" + std::to_string(e.index()) + ")";
        case CommandErrorKind::CannotInsert:
            return "Unable to insert a line";
    }
    return {};
}

}  // namespace

QString CommandErrorText(const CommandError& error) {
    // Decoded whole and up to a zero byte, as the report has always read its
    // message: an entry's stray bytes then decode with their neighbours the
    // same way, and whatever follows a zero byte in it is not shown.
    return QString::fromUtf8(Utf8Text(error).c_str());
}

// --- The instrument list -----------------------------------------------------------

const std::array<const char*, kInstrumentCount> kInstrumentNames = {{
    // 0..7
    "Фортепиано",
    "Концертный рояль",
    "Электрический рояль",
    "Расстроенное фортепиано",
    "Электропиано 1",
    "Электропиано 2",
    "Клавесин",
    "Клавинет",
    // 8..15
    "Челеста",
    "Колокольчики",
    "Музыкальная шкатулка",
    "Вибрафон",
    "Маримба",
    "Ксилофон",
    "Колокола (трубчатые)",
    "Цимбалы",
    // 16..23
    "Орган",
    "Орган с ударной атакой",
    "Рок-орган",
    "Церковный орган",
    "Язычковый орган",
    "Аккордеон",
    "Губная гармошка",
    "Танго-аккордеон",
    // 24..31
    "Гитара (нейлоновые струны)",
    "Гитара (стальные струны)",
    "Джазовая гитара",
    "Акустическая соло-гитара",
    "Приглушенная гитара",
    "Гитара с перемодуляцией",
    "Гитара с искажениями (эффект дисторшн)",
    "Гитарные гармоник",
    // 32..39
    "Бас-гитара",
    "Бас-гитара (пальцевым щипком)",
    "Бас-гитара (медиатором)",
    "Безладовая бас-гитара",
    "Слэп 1",
    "Слэп 2",
    "Синтезаторный бас 1",
    "Синтезаторный бас 2",
    // 40..47
    "Скрипка",
    "Альт",
    "Виолончель",
    "Контрабас",
    "Тремолирующие струнные",
    "Струнные пиццикато",
    "Арфа",
    "Литавры",
    // 48..55
    "Струнные 1",
    "Струнные 2",
    "Синтезированные струнные 1",
    "Синтезированные струнные 2",
    "Хоровое а",
    "Голосовое о",
    "Синтезированный голос",
    "Оркестровый акцент",
    // 56..63
    "Труба",
    "Тромбон",
    "Туба",
    "Засурдиненная труба",
    "Валторна",
    "Медная духовая группа",
    "Синтезированные медные 1",
    "Синтезированные медные 2",
    // 64..71
    "Сопрановый саксофон",
    "Альтовый саксофон",
    "Теноровый саксофон",
    "Баритоновый саксофон",
    "Гобой",
    "Английский рожок",
    "Фагот",
    "Кларнет",
    // 72..79
    "Флейта пикколо",
    "Флейта",
    "Блокфлейта",
    "Флейта Пана",
    "Дуновение в бутылку",
    "Шакухачи",
    "Свист",
    "Окарина",
    // 80..87
    "Соло-гитара (прямоугольная волна)",
    "Соло-гитара (пилообразная волна)",
    "Calliope-гитара",
    "Chiff-гитара",
    "Charang-гитара",
    "Соло-гитара (голосовой тембр)",
    "Соло-гитара (с квинтовым обертоном)",
    "Бас и соло-гитара",
    // 88..95
    "Синтезаторный звук нью-эйдж",
    "Теплый синтезаторный звук",
    "Полисинтезатор",
    "Хоровой синтезаторный звук",
    "Смычковый синтезаторный звук",
    "Металлический синтезаторный звук",
    "Ореол",
    "Качающийся звук",
    // 96..103
    "Дождь",
    "Звуковая дорожка",
    "Хрусталь",
    "Атмосфера",
    "Яркость",
    "Гоблины",
    "Качающееся эхо",
    "SciFi",
    // 104..111
    "Ситар",
    "Банджо",
    "Шамисен",
    "Кото",
    "Калимба",
    "Волынка",
    "Уличная скрипка",
    "Санаи",
    // 112..119
    "Звенящий колокольчик",
    "Агого",
    "Стальные барабаны",
    "Коробочка (гольцтон)",
    "Таико",
    "Мелодический томтом",
    "Синтезированный барабан",
    "Реверсивная тарелка (запись в обратную сторону)",
    // 120..127
    "Шум гитарных ладов",
    "Дыхание",
    "Морской берег",
    "Чириканье",
    "Телефонный звонок",
    "Вертолет",
    "Аплодисменты",
    "Выстрел",
}};

}  // namespace velkaro

#include "app/CommandErrorText.h"

#include <string>

namespace velkaro {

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

}  // namespace velkaro

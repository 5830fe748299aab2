// The error report: a failure in a handler is shown in a stop box with the
// application's title and the program carries on.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <stdexcept>

#include "app/Texts.h"
#include "app/ErrorReport.h"
#include "app/MainForm.h"
#include "tests/ui/UiSupport.h"

namespace velkaro::testing {
namespace {

struct ReportRow {
    const char* message;
    const char* shown;
};

TEST(ErrorReport, AFailingHandlerIsReportedAndTheProgramCarriesOn) {
    const ReportRow rows[] = {
        {"abc", "abc."},
        {"abc.", "abc."},
        {"abc!", "abc!"},  // "!" sorts before "."
        {"", ""},
        {"Неверное число", "Неверное число."},
    };
    QObject owner;
    for (const ReportRow& row : rows) {
        SCOPED_TRACE(row.message);
        QAction action(&owner);
        int after = 0;
        ConnectHandler(&action, &owner, [&] { throw std::runtime_error(row.message); });
        ConnectHandler(&action, &owner, [&] { ++after; });
        MessageBoxCatcher catcher;
        action.trigger();
        ASSERT_EQ(catcher.boxes.size(), 1u);
        EXPECT_EQ(catcher.boxes[0].title, "Velkaro");
        EXPECT_EQ(catcher.boxes[0].text, QString::fromUtf8(row.shown));
        EXPECT_EQ(catcher.boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(after, 1);  // the rest of the event goes on
    }
}

// A failed command is told in the user's words, whatever its what() says.
TEST(ErrorReport, EveryCommandFailureIsToldInItsOwnWords) {
    using enum RecoveryRefusal;
    const std::string recovery = "/home/u/unsaved/unsaved-1.txt";
    const struct Row {
        CommandError error;
        const char* shown;
    } rows[] = {
        {CommandError::CannotOpen("/home/u/ноты.txt"), "Cannot open file /home/u/ноты.txt."},
        {CommandError::CannotOpen(""), "Cannot open file "},  // a blank sorts before "."
        {CommandError::ReadFailed(), "Stream read error."},
        {CommandError::CannotCreate("/tmp/a b.txt"), "Cannot create file /tmp/a b.txt."},
        {CommandError::WriteFailed(), "Stream write error."},
        {CommandError::TooManyLines("/d/Песня.txt", 1048576),
         "Файл /d/Песня.txt не загружен: в нём больше 1048576 строк, а столько нот в список не входит."},
        {CommandError::FileTooLarge("/d/big.txt", size_t{32} << 20),
         "Файл /d/big.txt не загружен: он больше 32 МБ, а файл нот так велик не бывает."},
        {CommandError::LineTooLong("/d/long.txt", 65536),
         "Файл /d/long.txt не загружен: в нём есть строка длиннее 65536 байт, а это не запись ноты."},
        {CommandError::RecoveryRefused(recovery, NotRecoveryFile),
         "Файл несохранённых нот /home/u/unsaved/unsaved-1.txt не загружен: это не файл "
         "несохранённых нот. Файл оставлен на месте."},
        {CommandError::RecoveryRefused(recovery, TooLarge, size_t{32} << 20),
         "Файл несохранённых нот /home/u/unsaved/unsaved-1.txt не загружен: он больше 32 МБ. Файл "
         "оставлен на месте."},
        {CommandError::RecoveryRefused(recovery, Altered),
         "Файл несохранённых нот /home/u/unsaved/unsaved-1.txt не загружен: он повреждён (обрезан "
         "или изменён). Файл оставлен на месте."},
        {CommandError::RecoveryRefused(recovery, ZeroByte),
         "Файл несохранённых нот /home/u/unsaved/unsaved-1.txt не загружен: он повреждён (в нём "
         "нулевой байт). Файл оставлен на месте."},
        {CommandError::RecoveryRefused(recovery, LineTooLong, 65536),
         "Файл несохранённых нот /home/u/unsaved/unsaved-1.txt не загружен: в нём есть строка "
         "длиннее 65536 байт. Файл оставлен на месте."},
        {CommandError::RecoveryRefused(recovery, TooManyLines, 1048576),
         "Файл несохранённых нот /home/u/unsaved/unsaved-1.txt не загружен: в нём больше 1048576 "
         "строк. Файл оставлен на месте."},
        {CommandError::NotAnInteger("25x"), "'25x' is not a valid integer value."},
        {CommandError::NotAnInteger(""), "'' is not a valid integer value."},
        // An entry's stray byte shows as one replacement character.
        {CommandError::NotAnInteger("\xff(1"), "'\xEF\xBF\xBD(1' is not a valid integer value."},
        {CommandError::IndexOutOfBounds(-1), "List index out of bounds (-1)"},  // ")" sorts before "."
        {CommandError::CannotInsert(), "Unable to insert a line."},
    };
    QObject owner;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error.what());
        EXPECT_EQ(ErrorReportText(CommandErrorText(row.error)), QString::fromUtf8(row.shown));
        QAction action(&owner);
        ConnectHandler(&action, &owner, [&] { throw row.error; });
        MessageBoxCatcher catcher;
        action.trigger();
        ASSERT_EQ(catcher.boxes.size(), 1u);
        EXPECT_EQ(catcher.boxes[0].text, QString::fromUtf8(row.shown));
        EXPECT_EQ(catcher.boxes[0].icon, QMessageBox::Critical);
    }
}

TEST(ErrorReport, AnythingElseThrownIsReportedWithAnEmptyMessage) {
    QObject owner;
    QAction action(&owner);
    ConnectHandler(&action, &owner, [] { throw 42; });
    MessageBoxCatcher catcher;
    action.trigger();
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_EQ(catcher.boxes[0].text, "");
    EXPECT_EQ(catcher.boxes[0].icon, QMessageBox::Critical);
}

TEST(ErrorReport, TheApplicationObjectCatchesWhatAnEventHandlerThrows) {
    struct Throwing : QObject {
        bool event(QEvent* e) override {
            if (e->type() == QEvent::User) throw CommandError::CannotOpen("boom");
            return QObject::event(e);
        }
    } target;
    MessageBoxCatcher catcher;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&target, &event);
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_EQ(catcher.boxes[0].text, "Cannot open file boom.");

    // And the window keeps working afterwards.
    FormFixture f;
    f.make();
    f.ui->N4->trigger();
    EXPECT_TRUE(f.instrument->recorder().RecordingOn());
}

}  // namespace
}  // namespace velkaro::testing

// The error report: a failure in a handler is shown in a stop box with the
// application's title and the program carries on.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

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
        ConnectHandler(&action, &owner, [&] { throw CommandError(row.message); });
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
            if (e->type() == QEvent::User) throw CommandError("boom");
            return QObject::event(e);
        }
    } target;
    MessageBoxCatcher catcher;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&target, &event);
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_EQ(catcher.boxes[0].text, "boom.");

    // And the window keeps working afterwards.
    FormFixture f;
    f.make();
    f.form->N4->trigger();
    EXPECT_TRUE(f.state.RecordingOn);
}

}  // namespace
}  // namespace velkaro::testing

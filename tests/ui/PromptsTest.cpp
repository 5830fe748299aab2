// Qt's message boxes behind the window's prompts: the icon, title and text
// given, OK for a notice, "Да" (the default) and "Нет" for a question.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/Prompts.h"
#include "app/Startup.h"
#include "tests/support/Text.h"
#include "tests/ui/UiSupport.h"

namespace velkaro::testing {
namespace {


TEST(QtPrompts, ANoticeIsAnOkBoxWithItsIconTitleAndText) {
    InstallRussianTranslation(*QCoreApplication::instance());
    const std::unique_ptr<Prompts> prompts = CreateQtPrompts();
    const struct {
        Prompts::Icon icon;
        QMessageBox::Icon shown;
    } rows[] = {{Prompts::Icon::Warning, QMessageBox::Warning},
                {Prompts::Icon::Critical, QMessageBox::Critical}};
    for (const auto& row : rows) {
        MessageBoxCatcher catcher;
        prompts->Tell(nullptr, {row.icon, U("Заголовок"), U("Текст\nвторая строка")});
        ASSERT_EQ(catcher.boxes.size(), 1u);
        EXPECT_EQ(catcher.boxes[0].icon, row.shown);
        EXPECT_EQ(catcher.boxes[0].title, U("Заголовок"));
        EXPECT_EQ(catcher.boxes[0].text, U("Текст\nвторая строка"));
        EXPECT_EQ(catcher.boxes[0].buttons, QStringList{"OK"});
    }
}

TEST(QtPrompts, AQuestionOffersYesAsDefaultAndNoAndSaysWhichWasChosen) {
    InstallRussianTranslation(*QCoreApplication::instance());
    const std::unique_ptr<Prompts> prompts = CreateQtPrompts();
    for (QMessageBox::StandardButton answer : {QMessageBox::Yes, QMessageBox::No}) {
        MessageBoxCatcher catcher(answer);
        const bool yes = prompts->Ask(nullptr, {Prompts::Icon::Warning, U("Вопрос"), U("Да или нет?")});
        EXPECT_EQ(yes, answer == QMessageBox::Yes);
        ASSERT_EQ(catcher.boxes.size(), 1u);
        EXPECT_EQ(catcher.boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(catcher.boxes[0].title, U("Вопрос"));
        EXPECT_EQ(catcher.boxes[0].defaultButton, QMessageBox::Yes);
        EXPECT_EQ(catcher.boxes[0].buttons, (QStringList{U("Да"), U("Нет")}));
    }
}

}  // namespace
}  // namespace velkaro::testing

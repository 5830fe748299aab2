// Start-up: Qt's texts in Russian, and the check for a display.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLocale>
#include <QMessageBox>

#include "app/Startup.h"

namespace velkaro {
namespace {

TEST(Startup, QtTextsAreRussian) {
    ASSERT_TRUE(InstallRussianTranslation(*QCoreApplication::instance()));
    EXPECT_EQ(QLocale().language(), QLocale::Russian);
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("x"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    const auto text = [&](QMessageBox::StandardButton b) {
        return box.button(b)->text().remove(QLatin1Char('&'));
    };
    EXPECT_EQ(text(QMessageBox::Yes), QString::fromUtf8("Да"));
    EXPECT_EQ(text(QMessageBox::No), QString::fromUtf8("Нет"));
    EXPECT_EQ(text(QMessageBox::Cancel), QString::fromUtf8("Отмена"));
}

struct DisplayRow {
    const char* platform;
    const char* display;
    const char* wayland;
    bool refused;
};

TEST(Startup, RefusesToStartOnlyWhenTheWindowSystemNeedsADisplayAndNoneIsSet) {
    const DisplayRow rows[] = {
#ifdef _WIN32
        {nullptr, nullptr, nullptr, false},  // Qt's default here is the Windows desktop
        {"", "", "", false},
#else
        {nullptr, nullptr, nullptr, true},  // Qt's default here is xcb
        {"", "", "", true},
#endif
        {nullptr, ":0", nullptr, false},
        {"xcb", nullptr, nullptr, true},
        {"xcb:nograb", "", nullptr, true},
        {"wayland", nullptr, nullptr, true},
        {"wayland;xcb", nullptr, "wayland-0", false},
        {"xcb", nullptr, "wayland-0", false},
        {"offscreen", nullptr, nullptr, false},
        {"minimal", nullptr, nullptr, false},
        {"vnc:size=800x600", nullptr, nullptr, false},
    };
    for (const DisplayRow& row : rows) {
        SCOPED_TRACE(std::string(row.platform ? row.platform : "(unset)") + " / " +
                     (row.display ? row.display : "(unset)"));
        const auto message = MissingDisplayMessage(row.platform, row.display, row.wayland);
        EXPECT_EQ(message.has_value(), row.refused);
        if (message) {
            EXPECT_EQ(*message, "velkaro: no graphical display (DISPLAY is not set)");
        }
    }
}

}  // namespace
}  // namespace velkaro

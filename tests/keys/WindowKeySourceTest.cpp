#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <QWindow>
#include <ostream>

#include "performance/DesktopKeySource.h"
#include "performance/WindowKeySource.h"

namespace velkaro {
namespace {

struct QtKeyCase {
    int qtKey;
    int vk;
};

const QtKeyCase kQtKeys[] = {
    {Qt::Key_Q, 81},         {Qt::Key_Z, 90},          {Qt::Key_2, 50},
    {Qt::Key_0, 48},         {Qt::Key_Comma, 188},     {Qt::Key_Period, 190},
    {Qt::Key_Semicolon, 186}, {Qt::Key_Slash, 191},    {Qt::Key_Minus, 189},
    {Qt::Key_BracketLeft, 219}, {Qt::Key_Shift, 16},   {Qt::Key_Delete, 46},
    {Qt::Key_Escape, 27},
    // Shifted on the US layout: the same key.
    {Qt::Key_At, 50},        {Qt::Key_ParenRight, 48}, {Qt::Key_Less, 188},
    {Qt::Key_Greater, 190},  {Qt::Key_Colon, 186},     {Qt::Key_Question, 191},
    {Qt::Key_Underscore, 189}, {Qt::Key_BraceLeft, 219},
    // Russian letters: the US key at the same place.
    {0x042F, 90} /* Я */,    {0x044F, 90} /* я */,    {0x0419, 81} /* Й */,
    {0x0411, 188} /* Б */,   {0x042E, 190} /* Ю */,   {0x0416, 186} /* Ж */,
    {0x0425, 219} /* Х */,   {0x0451, 192} /* ё */,
    {Qt::Key_F5, 116},       {Qt::Key_unknown, 0},     {Qt::Key_VolumeUp, 0},
};

void PrintTo(const QtKeyCase& c, std::ostream* os) {
    *os << "Qt key 0x" << std::hex << c.qtKey;
}

class QtKeyTable : public ::testing::TestWithParam<QtKeyCase> {};

TEST_P(QtKeyTable, QtKeyGivesItsVirtualKey) {
    EXPECT_EQ(VkFromQtKey(GetParam().qtKey), GetParam().vk) << std::hex << GetParam().qtKey;
}

INSTANTIATE_TEST_SUITE_P(Keys, QtKeyTable, ::testing::ValuesIn(kQtKeys));

// Key events as a platform delivers them, sent to some object of the program.
class WindowKeys : public ::testing::Test {
protected:
    void Send(QEvent::Type type, int key, quint32 scanCode, bool autoRepeat = false,
              QObject* to = nullptr) {
        QKeyEvent event(type, key, Qt::NoModifier, scanCode, 0, 0, QString(), autoRepeat);
        QCoreApplication::sendEvent(to ? to : &receiver_, &event);
    }
    void Press(int key, quint32 scanCode = 0) { Send(QEvent::KeyPress, key, scanCode); }
    void Release(int key, quint32 scanCode = 0) { Send(QEvent::KeyRelease, key, scanCode); }

    QObject receiver_;
    WindowKeySource source_{true};
    int changes_ = 0;

    void SetUp() override { source_.SetChangeCallback([this] { ++changes_; }); }
};

TEST_F(WindowKeys, PhysicalKeyWhateverTheLayoutGivesIt) {
    Press(0x042F /* Я */, 52);
    EXPECT_TRUE(source_.IsDown(90));
    EXPECT_EQ(changes_, 1);
    Release(0x042F, 52);
    EXPECT_FALSE(source_.IsDown(90));
    EXPECT_EQ(changes_, 2);
    EXPECT_TRUE(source_.Query(90));
    EXPECT_FALSE(source_.Query(90));
}

TEST_F(WindowKeys, KeycodeDecidesOverTheQtKey) {
    // The "." key of the Russian layout sits where "/" is.
    Press(Qt::Key_Period, 61);
    EXPECT_TRUE(source_.IsDown(191));
    EXPECT_FALSE(source_.IsDown(190));
}

TEST_F(WindowKeys, WithoutScanCodeTheQtKeyIsUsed) {
    Press(Qt::Key_Comma);
    EXPECT_TRUE(source_.IsDown(188));
    Release(Qt::Key_Comma);
    EXPECT_FALSE(source_.IsDown(188));
}

TEST_F(WindowKeys, ShiftReleasedFirstStillReleasesTheDigit) {
    Press(Qt::Key_Shift);
    Press(Qt::Key_At);  // "2" with Shift
    Release(Qt::Key_Shift);
    Release(Qt::Key_2);
    EXPECT_FALSE(source_.IsDown(50));
    EXPECT_FALSE(source_.IsDown(16));
}

TEST_F(WindowKeys, ScanCodesIgnoredWhereTheyAreNotKeycodes) {
    WindowKeySource byQtKey(false);
    Press(Qt::Key_Z, 44);  // 44 would be "J" as a keycode
    EXPECT_TRUE(byQtKey.IsDown(90));
    EXPECT_FALSE(byQtKey.IsDown(74));
}

TEST_F(WindowKeys, AutoRepeatIsIgnored) {
    Press(Qt::Key_Z, 52);
    EXPECT_TRUE(source_.Query(90));
    Send(QEvent::KeyRelease, Qt::Key_Z, 52, true);
    Send(QEvent::KeyPress, Qt::Key_Z, 52, true);
    EXPECT_TRUE(source_.IsDown(90));
    EXPECT_EQ(changes_, 1);
}

TEST_F(WindowKeys, EventPassedOnToParentsIsOnePress) {
    QObject parent;
    QObject child(&parent);
    Send(QEvent::KeyPress, Qt::Key_Z, 52, false, &child);
    Send(QEvent::KeyPress, Qt::Key_Z, 52, false, &parent);
    Release(Qt::Key_Z, 52);
    EXPECT_FALSE(source_.IsDown(90));
    EXPECT_EQ(changes_, 2);
}

TEST_F(WindowKeys, OtherEventsChangeNothing) {
    QEvent event(QEvent::ShortcutOverride);
    QCoreApplication::sendEvent(&receiver_, &event);
    Press(Qt::Key_VolumeUp);
    EXPECT_EQ(changes_, 0);
}

TEST_F(WindowKeys, LosingTheFocusReleasesEveryKey) {
    Press(Qt::Key_Z, 52);
    Press(Qt::Key_Shift, 50);
    // What the platform reports when another application takes the focus
    // (the releases then go to that application).
    emit qGuiApp->focusWindowChanged(nullptr);
    EXPECT_FALSE(source_.IsDown(90));
    EXPECT_FALSE(source_.IsDown(16));
    EXPECT_EQ(changes_, 3);
    EXPECT_TRUE(source_.Query(90));  // the press itself still counts
    EXPECT_FALSE(source_.Query(90));
}

TEST_F(WindowKeys, FocusMovingBetweenWindowsKeepsTheKeys) {
    QWindow other;
    Press(Qt::Key_Z, 52);
    emit qGuiApp->focusWindowChanged(&other);
    EXPECT_TRUE(source_.IsDown(90));
}

TEST(DesktopKeySource, OffscreenPlatformReadsTheProgramsOwnKeys) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "needs the offscreen platform";
    auto source = CreateDesktopKeySource();
    ASSERT_NE(dynamic_cast<WindowKeySource*>(source.get()), nullptr);
    QObject receiver;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier);
    QCoreApplication::sendEvent(&receiver, &press);
    EXPECT_TRUE(source->Query(90));
}

}  // namespace
}  // namespace velkaro

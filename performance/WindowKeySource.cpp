#include "performance/WindowKeySource.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

namespace velkaro {

namespace {

// Where Qt keys and virtual keys do not share a number.
struct KeyPair {
    int qtKey;
    int vk;
};
constexpr KeyPair kQtKeys[] = {
    {Qt::Key_Escape, 27},      {Qt::Key_Tab, 9},          {Qt::Key_Backtab, 9},
    {Qt::Key_Backspace, 8},    {Qt::Key_Return, 13},      {Qt::Key_Enter, 13},
    {Qt::Key_Insert, 45},      {Qt::Key_Delete, 46},      {Qt::Key_Pause, 19},
    {Qt::Key_Print, 44},       {Qt::Key_Home, 36},        {Qt::Key_End, 35},
    {Qt::Key_Left, 37},        {Qt::Key_Up, 38},          {Qt::Key_Right, 39},
    {Qt::Key_Down, 40},        {Qt::Key_PageUp, 33},      {Qt::Key_PageDown, 34},
    {Qt::Key_Shift, 16},       {Qt::Key_Control, 17},     {Qt::Key_Alt, 18},
    {Qt::Key_AltGr, 18},       {Qt::Key_Meta, 91},        {Qt::Key_Menu, 93},
    {Qt::Key_CapsLock, 20},    {Qt::Key_NumLock, 144},    {Qt::Key_ScrollLock, 145},
    {Qt::Key_Space, 32},
    // The digit row, shifted as on the US layout.
    {Qt::Key_Exclam, 49},      {Qt::Key_At, 50},          {Qt::Key_NumberSign, 51},
    {Qt::Key_Dollar, 52},      {Qt::Key_Percent, 53},     {Qt::Key_AsciiCircum, 54},
    {Qt::Key_Ampersand, 55},   {Qt::Key_Asterisk, 56},    {Qt::Key_ParenLeft, 57},
    {Qt::Key_ParenRight, 48},
    // The punctuation keys, plain and shifted.
    {Qt::Key_Minus, 189},      {Qt::Key_Underscore, 189}, {Qt::Key_Equal, 187},
    {Qt::Key_Plus, 187},       {Qt::Key_BracketLeft, 219}, {Qt::Key_BraceLeft, 219},
    {Qt::Key_BracketRight, 221}, {Qt::Key_BraceRight, 221}, {Qt::Key_Semicolon, 186},
    {Qt::Key_Colon, 186},      {Qt::Key_Apostrophe, 222}, {Qt::Key_QuoteDbl, 222},
    {Qt::Key_QuoteLeft, 192},  {Qt::Key_AsciiTilde, 192}, {Qt::Key_Backslash, 220},
    {Qt::Key_Bar, 220},        {Qt::Key_Comma, 188},      {Qt::Key_Less, 188},
    {Qt::Key_Period, 190},     {Qt::Key_Greater, 190},    {Qt::Key_Slash, 191},
    {Qt::Key_Question, 191},
    // The Russian ЙЦУКЕН layout: the US key at the same place.
    {0x0419, 'Q'}, {0x0426, 'W'}, {0x0423, 'E'}, {0x041A, 'R'}, {0x0415, 'T'},
    {0x041D, 'Y'}, {0x0413, 'U'}, {0x0428, 'I'}, {0x0429, 'O'}, {0x0417, 'P'},
    {0x0425, 219}, {0x042A, 221},
    {0x0424, 'A'}, {0x042B, 'S'}, {0x0412, 'D'}, {0x0410, 'F'}, {0x041F, 'G'},
    {0x0420, 'H'}, {0x041E, 'J'}, {0x041B, 'K'}, {0x0414, 'L'}, {0x0416, 186},
    {0x042D, 222},
    {0x042F, 'Z'}, {0x0427, 'X'}, {0x0421, 'C'}, {0x041C, 'V'}, {0x0418, 'B'},
    {0x0422, 'N'}, {0x042C, 'M'}, {0x0411, 188}, {0x042E, 190}, {0x0401, 192},
};

}  // namespace

int VkFromQtKey(int key) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;  // the same numbers
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
    if (key >= 0x0430 && key <= 0x044F) key -= 0x20;  // small Cyrillic letters
    if (key == 0x0451) key = 0x0401;                   // ё
    for (const KeyPair& pair : kQtKeys)
        if (pair.qtKey == key) return pair.vk;
    return 0;
}

WindowKeySource::WindowKeySource(bool scanCodesAreKeycodes, QObject* parent)
    : QObject(parent), scanCodesAreKeycodes_(scanCodesAreKeycodes) {
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
    if (qGuiApp) {
        // Releases go to whichever window has the focus then; once the
        // program has none it would never see them.
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            if (!window && latch_.ReleaseAll()) NotifyChange();
        });
    }
}

WindowKeySource::~WindowKeySource() {
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool WindowKeySource::Query(int vk) { return latch_.Query(vk); }

bool WindowKeySource::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    // One key event reaches the filter again for every object it is sent
    // on to (the window, the focus widget, its parents); the latch takes
    // repeats of a state as no change.
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->isAutoRepeat()) return false;

    const quint32 scanCode = key->nativeScanCode();
    const bool byKeycode = scanCodesAreKeycodes_ && scanCode > 0 && scanCode < 256;
    int keyId = 0;
    int vk = 0;
    if (byKeycode) {
        keyId = static_cast<int>(scanCode);
        vk = VkFromKeycode(keyId);
        if (vk == 0) vk = VkFromQtKey(key->key());
    } else {
        vk = VkFromQtKey(key->key());
        if (vk == 0) return false;
        keyId = 256 + vk;
    }
    const bool changed = type == QEvent::KeyPress ? latch_.Press(keyId, vk) : latch_.Release(keyId);
    if (changed) NotifyChange();
    return false;
}

}  // namespace velkaro

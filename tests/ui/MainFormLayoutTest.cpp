// The main window as it stands after start-up: every control, menu item and
// on-screen key with its place, size, caption, shortcut, hint and value.
#include <gtest/gtest.h>

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>

#include "app/KeyPanel.h"
#include "app/SimpleCombo.h"
#include "tests/ui/UiSupport.h"

namespace velkaro::testing {
namespace {

// Decodes the bytes as UTF-8, so a Cyrillic literal compares as text with what a widget returns.
// The source must therefore stay UTF-8, or the expected captions turn into other characters.
QString U(const char* s) { return QString::fromUtf8(s); }

// GoogleTest builds a new object of this class for each TEST_F, so a test may move a slider or
// show the window without the next one noticing.
class MainFormLayout : public ::testing::Test {
protected:
    // Makes the form without showing it. The tests below use f.form and f.ui directly, so both
    // must be filled here. A test that needs real window positions shows the form itself.
    void SetUp() override { f.make(); }
    FormFixture f;
};

TEST_F(MainFormLayout, WindowCaptionFontIconAndClientArea) {
    TForm1& w = *f.form;
    EXPECT_EQ(w.objectName(), "Form1");
    EXPECT_EQ(w.windowTitle(), U("Velkaro v1.6"));
    EXPECT_EQ(w.font().family(), "DejaVu Sans");
    EXPECT_EQ(w.font().pointSize(), 8);
    EXPECT_FALSE(w.windowIcon().isNull());
    // The place on the screen and the height of the menu bar are settled once the window is up, so
    // the checks below make no sense if showing it fails, and the test stops here.
    ASSERT_TRUE(f.showAndStartLoop());
    EXPECT_EQ(w.centralWidget()->geometry().size(), QSize(691, 348));
    // The client area lies directly below the menu bar.
    EXPECT_EQ(w.centralWidget()->geometry().top(), w.menuBar()->geometry().bottom() + 1);
    // Not resizable: the window keeps the extent of its controls.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    // Centred on the screen when first shown.
    const QPoint screenCentre = w.screen()->availableGeometry().center();
    // Uses the frame, title bar included, so it is the outer window that must be centred. One
    // pixel of slack covers integer rounding: QRect::center() of a range 0 to 9 gives 4, not 4.5.
    const QPoint windowCentre = w.frameGeometry().center();
    EXPECT_LE(std::abs(windowCentre.x() - screenCentre.x()), 1);
    EXPECT_LE(std::abs(windowCentre.y() - screenCentre.y()), 1);
}

// One expected control. Rows are aggregates filled by position, so a new field belongs at the end
// with a default, as with label, or the rows shift.
struct ControlRow {
    const char* name;
    const char* parent;  // the group box it lies in, or "client"
    // x, y, width and height in the parent's coordinates, not the window's. Button1 at {8, 43,
    // 241, 25} in GroupBox1, whose left edge is 432, starts at x = 440 of the client area.
    QRect geometry;
    const char* text;  // caption or edit text; nullptr: none to check
    // Asks for the extra check that the caption fits its fixed width. Rows that leave it out get
    // false.
    bool label = false;
};

TEST_F(MainFormLayout, ControlsPlacesSizesAndTexts) {
    const ControlRow rows[] = {
        {"Bevel1", "client", {0, 181, 691, 167}, nullptr},
        {"Bevel2", "client", {0, 137, 690, 41}, nullptr},
        {"TrackBar1", "client", {3, 140, 683, 33}, nullptr},
        {"GroupBox1", "client", {432, 0, 255, 74}, "Параметры ноты:"},
        {"Label1", "GroupBox1", {8, 19, 50, 13}, "Код ноты:", true},
        {"nte", "GroupBox1", {60, 16, 49, 21}, "-1"},
        {"Label2", "GroupBox1", {111, 19, 76, 13}, "Длительность:", true},
        {"lng", "GroupBox1", {193, 16, 49, 21}, "100"},
        {"Button1", "GroupBox1", {8, 43, 241, 25}, "Применить"},
        {"GroupBox2", "client", {0, 0, 299, 135}, "Инструменты"},
        {"Instruments", "GroupBox2", {7, 13, 286, 118}, "Фортепиано"},
        {"GroupBox3", "client", {303, 0, 127, 135}, "Записанные ноты"},
        {"rmbNotes", "GroupBox3", {6, 13, 113, 116}, nullptr},
        {"GroupBox4", "client", {432, 77, 256, 58}, "Темп midi-файл"},
        {"TrackBar2", "GroupBox4", {4, 18, 250, 27}, nullptr},
    };
    for (const ControlRow& row : rows) {
        // Adds the control's name to failures in this round of the loop, since the line number
        // alone does not tell which row failed.
        SCOPED_TRACE(row.name);
        // The search goes down through the group boxes, so a nested control is found by name as
        // easily as a direct one. Its actual parent is checked separately below.
        auto* w = f.form->findChild<QWidget*>(row.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), row.parent);
        EXPECT_EQ(w->geometry(), row.geometry);
        if (row.label) {
            // The hint depends on the font in use. "Label1" has 50 pixels, so a wider font fails
            // here even though the geometry above still matches.
            EXPECT_LE(w->sizeHint().width(), w->width());  // the text is not cut off
        }
        // Rows without a text leave after their place and parent have been checked. An empty
        // string would not do the same: it would be compared.
        if (!row.text) continue;
        // Stays empty if none of the casts below fits. A row that expects a text but names another
        // type of widget then fails instead of passing unchecked.
        QString text;
        if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
        if (auto* b = qobject_cast<QPushButton*>(w)) text = b->text();
        // The combo gives the text it currently shows, so the row for "Instruments" expects the
        // first instrument's name, in line with the item index 0 tested further down.
        if (auto* c = qobject_cast<SimpleCombo*>(w)) text = c->text();
        EXPECT_EQ(text, U(row.text));
    }
    // The frames have no caption, so their table rows check just place and size. What tells them
    // apart on screen, sunken or raised, is checked here.
    const QFrame* bevel1 = f.ui->Bevel1;
    EXPECT_EQ(bevel1->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(f.ui->Bevel2->frameShadow(), QFrame::Raised);
    EXPECT_EQ(f.ui->rmbNotes->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(RowCount(f.ui->rmbNotes), 0);
}

// One expected slider. The hint contains the start value, so value and hint have to be changed
// together: 5 goes with "Октава 5" and 120 with a hint ending in 120.
struct SliderRow {
    const char* name;
    int minimum, maximum, value, tickInterval;
    const char* hint;
};

TEST_F(MainFormLayout, SlidersRangesPositionsTicksAndHints) {
    const SliderRow rows[] = {
        {"TrackBar1", 1, 9, 5, 1, "Октава 5"},
        {"TrackBar2", 10, 500, 120, 10, "Файл будет записан с темпом 120"},
    };
    for (const SliderRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Both name and type must match, so a widget of this name that is not a QSlider gives null
        // and stops the test before it is used.
        auto* s = f.form->findChild<QSlider*>(row.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->orientation(), Qt::Horizontal);
        EXPECT_EQ(s->minimum(), row.minimum);
        EXPECT_EQ(s->maximum(), row.maximum);
        EXPECT_EQ(s->value(), row.value);
        EXPECT_EQ(s->tickInterval(), row.tickInterval);
        EXPECT_EQ(s->tickPosition(), QSlider::TicksBelow);
        // Proves that the hint is already filled in at start-up, before anybody has moved the
        // slider.
        EXPECT_EQ(s->toolTip(), U(row.hint));
    }
    // The tray hint repeats the window caption, so a new caption has to be changed in both places.
    EXPECT_EQ(f.form->trayHint(), U("Velkaro v1.6"));
    // Only the sliders and the keys show hints.
    for (const char* name : {"nte", "lng", "Button1", "Instruments", "rmbNotes", "GroupBox1"})
        EXPECT_TRUE(f.form->findChild<QWidget*>(name)->toolTip().isEmpty()) << name;
}

TEST_F(MainFormLayout, InstrumentListHoldsTheGeneralMidiNamesWithTheFirstSelected) {
    const SimpleCombo* list = f.ui->Instruments;
    // Stops the test on a wrong count, because the samples below reach up to index 127, the last
    // of 128 items.
    ASSERT_EQ(list->count(), 128);
    EXPECT_EQ(list->itemIndex(), 0);
    // Zero-based positions, the same as MIDI program numbers, with both ends included. An entry
    // inserted or lost in the middle shifts the later samples and shows up here.
    const std::pair<int, const char*> samples[] = {
        {0, "Фортепиано"},
        {25, "Гитара (стальные струны)"},
        {52, "Хоровое а"},
        {82, "Calliope-гитара"},
        {119, "Реверсивная тарелка (запись в обратную сторону)"},
        {127, "Выстрел"},
    };
    for (const auto& [index, name] : samples) EXPECT_EQ(list->itemText(index), U(name)) << index;
    // A set drops duplicates, so 128 entries left over mean that no two names are equal. One name
    // used twice would leave 127.
    QSet<QString> distinct;
    for (int i = 0; i < list->count(); ++i) distinct.insert(list->itemText(i));
    EXPECT_EQ(distinct.size(), 128);
}

// One expected menu entry. Order matters in the table: rows naming the same menu must stand in the
// order in which that menu shows them.
struct ItemRow {
    const char* name;
    const char* menu;  // the menu it is in
    // An empty caption marks a separator, as for "N23" and "N24". The text is then not compared.
    const char* caption;
    // Portable text does not depend on the language of the system, so "Ctrl+F11" reads the same on
    // any machine that runs the test.
    const char* shortcut;  // portable text, "" for none
    bool checkable, checked, visible;
};

TEST_F(MainFormLayout, MenuItemsCaptionsShortcutsChecksAndVisibility) {
    const ItemRow rows[] = {
        {"N1", "MainMenu1", "Файл", "", false, false, true},
        {"mid1", "N1", "Сохранить записанные ноты в *.mid", "F9", false, false, true},
        {"txt3", "N1", "Сохранить записанные ноты в *.txt", "F10", false, false, true},
        {"txt4", "N1", "Загрузить ноты из *.txt", "F11", false, false, true},
        {"mid3", "N1", "Загрузить ноты из *.mid", "Ctrl+F11", false, false, true},
        {"restore1", "N1", "Восстановить несохранённые ноты", "F12", false, false, true},
        {"N23", "N1", "", "", false, false, true},
        {"N2", "N1", "&Выход", "Ctrl+D", false, false, true},
        {"N3", "MainMenu1", "Синтезатор", "", false, false, true},
        {"N4", "N3", "З&апоминать ноты", "Ctrl+A", true, false, true},
        {"N15", "N3", "Играть записанное", "F5", false, false, true},
        {"stop1", "N3", "Остановить", "F4", false, false, true},
        {"N16", "N3", "Очистить записанное", "F6", false, false, true},
        {"N5", "N3", "Играть демо-мелодии", "", false, false, true},
        {"N6", "N5", "Кукарача", "F1", false, false, true},
        {"N7", "N5", "Рыжий Конь", "F2", false, false, true},
        {"N8", "N5", "\"А может быть ворона\"", "F3", false, false, true},
        {"N14", "N3", "Запоминать вместе с октавой", "", true, true, false},
        {"N33", "N3", "Устройство вывода", "", false, false, true},
        {"input1", "N3", "Устройство ввода", "", false, false, true},
        {"N21", "MainMenu1", "Справка", "", false, false, true},
        {"N22", "N21", "О программе", "", false, false, true},
        {"N9", "NotesMenu", "Играть", "F5", false, false, true},
        {"stop2", "NotesMenu", "Остановить", "F4", false, false, true},
        {"N10", "NotesMenu", "Очистить", "F6", false, false, true},
        {"N11", "NotesMenu", "Удалить текущую", "Del", false, false, true},
        {"N12", "NotesMenu", "Добавить в текущую позицию", "Ins", false, false, true},
        {"N34", "NotesMenu", "Уравнять длительность", "", false, false, true},
        {"N25", "NotesMenu", "Добавить паузу", "", false, false, true},
        {"N26", "N25", "Целая", "Ctrl+F1", false, false, true},
        {"N27", "N25", "Вторая", "Ctrl+F2", false, false, true},
        {"N28", "N25", "Четвертая", "Ctrl+F3", false, false, true},
        {"N29", "N25", "Восьмая", "Ctrl+F4", false, false, true},
        {"N30", "N25", "Шестнадцатая", "Ctrl+F5", false, false, true},
        {"N31", "N25", "Тридцать вторая", "Ctrl+F6", false, false, true},
        {"N32", "N25", "Шестьдесят четвертая", "Ctrl+F7", false, false, true},
        {"N13", "NotesMenu", "Сохранить в *.mid файл", "F9", false, false, true},
        {"txt1", "NotesMenu", "Сохранить ноты в *.txt файл", "F10", false, false, true},
        {"txt2", "NotesMenu", "Загрузить ноты из *.txt файла", "F11", false, false, true},
        {"mid2", "NotesMenu", "Загрузить ноты из *.mid файла", "Ctrl+F11", false, false, true},
        {"N17", "PopupMenu1", "Восстановить", "", false, false, false},
        {"N18", "PopupMenu1", "Спрятать в трей", "", false, false, true},
        {"N19", "PopupMenu1", "Отлавливать нажатые клавиши", "", true, true, true},
        {"N24", "PopupMenu1", "", "", false, false, true},
        {"N20", "PopupMenu1", "Выход", "", false, false, true},
    };
    // Each menu, in order, holds exactly the rows that name it.
    std::map<std::string, std::vector<std::string>> expectedOrder;
    for (const ItemRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Builds the expected content of each menu as the rows go by. "N1" ends up with mid1,
        // txt3, txt4, mid3, restore1, N23 and N2.
        expectedOrder[row.menu].push_back(row.name);
        // A submenu such as "N1" has an action and a menu of the same name. The type asked for
        // picks the action here and the menu widget in the second loop.
        auto* a = f.form->findChild<QAction*>(row.name);
        ASSERT_NE(a, nullptr);
        const bool separator = std::string(row.caption).empty();
        EXPECT_EQ(a->isSeparator(), separator);
        if (!separator) {
            EXPECT_EQ(a->text(), U(row.caption));
        }
        // An action without a shortcut gives an empty string, which matches the "" in its row.
        EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText), row.shortcut);
        EXPECT_EQ(a->isCheckable(), row.checkable);
        EXPECT_EQ(a->isChecked(), row.checked);
        // Without a notification area the window is not offered to hide there.
        const bool visible = std::string(row.name) == "N18" ? f.form->trayAvailable() : row.visible;
        // The "N18" row says true, but that value is not used: whether the entry shows follows
        // from the tray being available on the machine running the test.
        EXPECT_EQ(a->isVisible(), visible);
    }
    // Without a notification area the synthesizer menu carries key catching.
    if (!f.form->trayAvailable()) {
        // These two come after "input1", the last row for "N3". They have no rows of their own, so
        // their presence and order are checked but not their captions.
        expectedOrder["N3"].push_back("N39");
        expectedOrder["N3"].push_back("catch1");
    }
    for (const auto& [menuName, names] : expectedOrder) {
        SCOPED_TRACE(menuName);
        // Searches for QWidget because the menu bar and the pop-up menus share no nearer base
        // class. Both offer actions() through it.
        QWidget* menu = f.form->findChild<QWidget*>(QString::fromStdString(menuName));
        ASSERT_NE(menu, nullptr);
        std::vector<std::string> actual;
        for (QAction* a : menu->actions()) actual.push_back(a->objectName().toStdString());
        if (menuName == "N33" || menuName == "input1") continue;
        // Comparing whole vectors catches an entry too many, one missing and two swapped. An
        // action without a name would appear as an empty string and fail as well.
        EXPECT_EQ(actual, names);
    }
    EXPECT_EQ(f.ui->MainMenu1->objectName(), "MainMenu1");
    EXPECT_FALSE(f.ui->PopupMenu1->isVisible());
}

// One expected key. Top and size are not in the row, since they follow from whether the key is
// white or black.
struct PanelRow {
    int left;
    const char* caption;
    // The key code that plays this key. The row "Z" has 90, the code that the main window tests
    // press to lower Panel8.
    int tag;
    const char* hint;
};

// Panel1..Panel21 white, Panel22..Panel36 black.
const PanelRow kPanelRows[36] = {
    {8, "Q", 81, "ДО"},     {40, "W", 87, "РЕ"},    {72, "E", 69, "МИ"},
    {104, "R", 82, "ФА"},   {136, "T", 84, "СОЛЬ"}, {168, "Y", 89, "ЛЯ"},
    {200, "U", 85, "СИ"},   {232, "Z", 90, "ДО"},   {264, "X", 88, "РЕ"},
    {296, "C", 67, "МИ"},   {328, "V", 86, "ФА"},   {360, "B", 66, "СОЛЬ"},
    {392, "N", 78, "ЛЯ"},   {424, "M", 77, "СИ"},   {456, ",", 188, "ДО"},
    {488, ".", 190, "РЕ"},  {520, "/", 191, "МИ"},  {552, "I", 73, "ФА"},
    {584, "O", 79, "СОЛЬ"}, {616, "P", 80, "ЛЯ"},   {648, "[", 219, "СИ"},
    {32, "2", 50, "ДО#"},   {64, "3", 51, "РЕ#"},   {128, "5", 53, "ФА#"},
    {160, "6", 54, "СОЛЬ#"}, {192, "7", 55, "ЛЯ#"}, {256, "S", 83, "ДО#"},
    {288, "D", 68, "РЕ#"},  {352, "G", 71, "ФА#"},  {384, "H", 72, "СОЛЬ#"},
    {416, "J", 74, "ЛЯ#"},  {480, "L", 76, "ДО#"},  {512, ";", 186, "РЕ#"},
    {576, "9", 57, "ФА#"},  {608, "0", 48, "СОЛЬ#"}, {641, "-", 189, "ЛЯ#"},
};

TEST_F(MainFormLayout, KeysPlacesColoursCaptionsHintsAndTags) {
    ASSERT_EQ(f.ui->Panels.size(), 36u);
    for (int i = 0; i < 36; ++i) {
        const PanelRow& row = kPanelRows[i];
        const bool black = i >= 21;
        const QString name = QStringLiteral("Panel%1").arg(i + 1);
        SCOPED_TRACE(name.toStdString());
        auto* p = f.form->findChild<KeyPanel*>(name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(f.ui->Panels[i], p);  // PanelList is Panel1..Panel36 in order
        // On the keyboard, which stands in the client area; placed in its pixels.
        ASSERT_NE(p->parentWidget(), nullptr);
        EXPECT_EQ(p->parentWidget()->parentWidget(), f.ui->client);
        EXPECT_EQ(QRect(p->mapTo(f.ui->client, QPoint(0, 0)), p->size()),
                  black ? QRect(row.left, 190, 17, 90) : QRect(row.left, 190, 33, 150));
        EXPECT_EQ(p->caption(), U(row.caption));
        EXPECT_EQ(p->toolTip(), U(row.hint));
        EXPECT_EQ(p->tag(), row.tag);
        EXPECT_EQ(p->property("Tag").toInt(), row.tag);
        EXPECT_EQ(p->color(), black ? QColor(0, 0, 0) : QColor(255, 251, 240));
        EXPECT_EQ(p->captionColor(), black ? QColor(255, 255, 255) : QColor(0, 0, 0));
        EXPECT_TRUE(p->font().bold());
        EXPECT_TRUE(p->isRaised());
    }
}

TEST_F(MainFormLayout, BlackKeysLieAboveWhiteKeysAndFramesBeneathAll) {
    // childAt() returns the topmost child at a point, so each point is chosen where two widgets
    // overlap. Coordinates are those of the client area.
    QWidget* client = f.ui->client;
    // Panel22 ("2") overlaps Panel1 and Panel2; Panel36 overlaps Panel20, Panel21.
    EXPECT_EQ(client->childAt(36, 200)->objectName(), "Panel22");
    // Panels counts from 0, so index 20 is Panel21. It covers y 190 to 339, while the black keys
    // end at 279.
    EXPECT_EQ(client->childAt(660, 300), f.ui->Panels[20]);  // below the black key's end
    // x = 650 lies in both Panel21 (648 to 680) and Panel36 (641 to 657), so the answer depends on
    // which one is on top.
    EXPECT_EQ(client->childAt(650, 200)->objectName(), "Panel36");
    // The keys lie over Bevel1, the octave slider over Bevel2.
    EXPECT_EQ(client->childAt(10, 200)->objectName(), "Panel1");
    // Bevel2 covers y 137 to 177 and the slider 140 to 172, so the frame would be returned if it
    // had been raised above the slider.
    EXPECT_EQ(client->childAt(100, 150)->objectName(), "TrackBar1");
}

TEST_F(MainFormLayout, TabOrderRunsFromTheOctaveSliderThroughTheBoxes) {
    std::vector<std::string> order;
    QWidget* w = f.ui->TrackBar1;
    // The focus chain is a ring, so the walk ends where it began. The test comes after the step,
    // because at the start w already is the end point.
    do {
        // The chain also holds widgets that Tab skips. Kept are those that accept Tab, lie in the
        // form's own window and do not hand the focus to another widget, which would otherwise
        // count twice.
        if ((w->focusPolicy() & Qt::TabFocus) && f.form->isAncestorOf(w) && !w->focusProxy())
            order.push_back(w->objectName().toStdString());
        w = w->nextInFocusChain();
    } while (w != f.ui->TrackBar1);
    const std::vector<std::string> expected = {"TrackBar1", "nte",  "lng",      "Button1",
                                               "edit",      "rmbNotes", "TrackBar2"};
    EXPECT_EQ(order, expected);
    // The combo takes part in the order through its inner editor, which must be its direct child.
    EXPECT_EQ(f.ui->Instruments->editor()->parentWidget(), f.ui->Instruments);
}

}  // namespace
}  // namespace velkaro::testing

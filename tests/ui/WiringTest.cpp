// Each path from a control of the window to the instrument behind it, one
// row each: operating the control reaches the right object of the
// instrument. What those objects then do is tested with them.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QSlider>
#include <functional>

#include "app/KeyPanel.h"
#include "app/SimpleCombo.h"
#include "tests/ui/UiSupport.h"

namespace velkaro::testing {
namespace {

constexpr int kVkZ = 90;

struct WiringRow {
    const char* control;
    std::function<void(FormFixture&)> operate;
    std::function<void(FormFixture&)> check;
};

KeyPanel* PanelOf(FormFixture& f, int vk) {
    for (KeyPanel* p : f.ui->Panels)
        if (p->tag() == vk) return p;
    return nullptr;
}

TEST(Wiring, EveryControlReachesItsPartOfTheInstrument) {
    const WiringRow rows[] = {
        {"N4 → the record switch", [](FormFixture& f) { f.ui->N4->trigger(); },
         [](FormFixture& f) {
             EXPECT_TRUE(f.instrument->recorder().RecordingOn());
             EXPECT_TRUE(f.ui->N4->isChecked());
         }},
        {"N19 → the loop's key catching", [](FormFixture& f) { f.ui->N19->trigger(); },
         [](FormFixture& f) {
             EXPECT_FALSE(f.instrument->loop().CatchKeysOn());
             EXPECT_FALSE(f.ui->N19->isChecked());
         }},
        {"TrackBar1 → the key map's octave", [](FormFixture& f) { f.ui->TrackBar1->setValue(7); },
         [](FormFixture& f) {
             EXPECT_EQ(f.instrument->keys().CurrentOctave, 7);
             EXPECT_EQ(f.instrument->keys().KeyNote[kVkZ], 84);
         }},
        {"TrackBar2 → the player's tempo", [](FormFixture& f) { f.ui->TrackBar2->setValue(200); },
         [](FormFixture& f) { EXPECT_EQ(f.instrument->player().FileTempo(), 200); }},
        {"Instruments → a program change on the output",
         [](FormFixture& f) {
             f.ui->Instruments->setItemIndex(3);
             emit f.ui->Instruments->changed();  // as the user's choice raises it
         },
         [](FormFixture& f) { EXPECT_EQ(f.midi.words(), std::vector<uint32_t>{0x03C0u}); }},
        {"DeviceItem1 → the output's device",
         [](FormFixture& f) { f.ui->DeviceItems.at(1)->trigger(); },
         [](FormFixture& f) {
             EXPECT_EQ(f.midi.log, (std::vector<std::string>{"close 0", "open 0"}));
             EXPECT_TRUE(f.instrument->output().MidiOutReady);
         }},
        {"opening N33 → the output devices read anew",
         [](FormFixture& f) {
             f.midi.names.push_back(std::string("Plugged in later"));
             emit f.ui->N33->aboutToShow();
         },
         [](FormFixture& f) {
             ASSERT_EQ(f.ui->N33->actions().size(), 3);
             EXPECT_EQ(f.ui->N33->actions()[2]->text(), "Plugged in later");
             EXPECT_TRUE(f.ui->N33->actions()[0]->isChecked());
         }},
        {"opening input1, then an item → the MIDI input's port",
         [](FormFixture& f) {
             f.inputs.names = {"Keys:out"};
             emit f.ui->input1->aboutToShow();
             f.ui->input1->actions().at(1)->trigger();
         },
         [](FormFixture& f) {
             EXPECT_EQ(f.instrument->input().port(), "Keys:out");
             EXPECT_TRUE(f.ui->input1->actions().at(1)->isChecked());
             EXPECT_FALSE(f.ui->input1->actions().at(0)->isChecked());
         }},
        {"Panel Z → the mouse keys",
         [](FormFixture& f) { emit PanelOf(f, kVkZ)->mouseDown(PanelOf(f, kVkZ)); },
         [](FormFixture& f) {
             EXPECT_EQ(f.midi.words(), std::vector<uint32_t>{0x7F3C90u});
             EXPECT_EQ(f.instrument->keys().MouseStarted[kVkZ], 60);
         }},
        {"rmbNotes click → the editor's current entry",
         [](FormFixture& f) {
             f.form->notes().SetAll({"60(1)", "62(1)"});
             SetCurrentRow(f.ui->rmbNotes, 1);
             f.form->rmbNotesClick();
         },
         [](FormFixture& f) {
             EXPECT_EQ(f.form->notes().CurrentEntry(), 1);
             EXPECT_EQ(f.ui->nte->text(), "62");
         }},
        {"Button1 → the editor's apply",
         [](FormFixture& f) {
             f.ui->nte->setText("65");
             f.ui->lng->setText("30");
             f.ui->Button1->click();
         },
         [](FormFixture& f) { EXPECT_EQ(f.form->notes().All(), std::vector<std::string>{"65(30)"}); }},
        {"N10 → the editor's clear, once agreed",
         [](FormFixture& f) {
             f.form->notes().SetAll({"60(1)"});
             f.ui->N10->trigger();
         },
         [](FormFixture& f) {
             EXPECT_TRUE(f.form->notes().All().empty());
             EXPECT_EQ(f.prompts.shown.size(), 1u);
         }},
        {"stop1 → the waiter's stop",
         [](FormFixture& f) {
             Waiter::Playing playing(f.instrument->waiter());
             f.ui->stop1->trigger();
             EXPECT_TRUE(f.instrument->waiter().Stopped());
         },
         [](FormFixture& f) { EXPECT_FALSE(f.instrument->waiter().Stopped()); }},
        {"N2 → the run signal", [](FormFixture& f) { f.ui->N2->trigger(); },
         [](FormFixture& f) {
             EXPECT_FALSE(f.instrument->run().Running());
             EXPECT_EQ(f.midi.log, std::vector<std::string>{"close 0"});
         }},
    };
    for (const WiringRow& row : rows) {
        SCOPED_TRACE(row.control);
        FormFixture f;
        f.make();
        f.midi.clear();
        row.operate(f);
        row.check(f);
    }
}

}  // namespace
}  // namespace velkaro::testing

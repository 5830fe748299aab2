#include "app/BeatCommands.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <algorithm>

#include "app/ErrorReport.h"
#include "app/Instrument.h"
#include "notes/Quantize.h"

namespace velkaro {

namespace {

QAction* NewItem(QObject* owner, const char* name, const QString& caption) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

}  // namespace

BeatCommands::BeatCommands(Instrument& instrument, QMenu* synth, QAction* synthBefore,
                           QMenu* notesMenu, QAction* notesBefore, QAction* recordItem,
                           int32_t tempo, QObject* parent)
    : QObject(parent),
      in_(instrument),
      record_(recordItem),
      tempo_(tempo),
      timer_(instrument.metronome()) {
    in_.beat().SetRecordingListener([record = record_](bool on) {
        if (record) record->setChecked(on);
    });

    metronome_ = NewItem(synth, "metronome1", QStringLiteral("Метроном"));
    metronome_->setCheckable(true);
    metronome_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F8));
    synth->insertAction(synthBefore, metronome_);
    connect(metronome_, &QAction::triggered, this, [this](bool checked) {
        RunHandler([this, checked] { SetMetronome(checked); });
    });

    auto* bar = new QMenu(QStringLiteral("Долей в такте"), synth);
    bar->setObjectName(QStringLiteral("bar1"));
    synth->insertMenu(synthBefore, bar);
    for (int32_t beats : Metronome::kBarLengths) {
        QAction* item = NewItem(bar, "", QString::number(beats));
        item->setObjectName(QStringLiteral("bar%1").arg(beats));
        item->setCheckable(true);
        item->setChecked(beats == in_.metronome().BeatsPerBar());
        bar->addAction(item);
        barItems_.push_back(item);
        connect(item, &QAction::triggered, this, [this, beats] {
            in_.metronome().SetBeatsPerBar(beats);
            for (QAction* a : barItems_) a->setChecked(a->text() == QString::number(beats));
        });
    }

    auto* quantize = new QMenu(QStringLiteral("Выровнять по доле"), notesMenu);
    quantize->setObjectName(QStringLiteral("quantize1"));
    notesMenu->insertMenu(notesBefore, quantize);
    const struct {
        const char* name;
        const char* caption;
        int32_t grid;
    } grids[] = {{"quantize4", "1/4", kQuarterGrid},
                 {"quantize8", "1/8", kEighthGrid},
                 {"quantize16", "1/16", kSixteenthGrid}};
    for (const auto& g : grids) {
        QAction* item = NewItem(quantize, g.name, QString::fromLatin1(g.caption));
        quantize->addAction(item);
        const int32_t grid = g.grid;
        connect(item, &QAction::triggered, this,
                [this, grid] { RunHandler([this, grid] { in_.editor().Quantize(grid); }); });
    }
}

bool BeatCommands::SwitchRecording() {
    const bool on = in_.beat().SwitchRecording();
    if (in_.beat().CountingIn()) timer_.Due();  // the count-in's first click, now
    return on;
}

void BeatCommands::TempoChanged(int32_t tempo) {
    tempo_ = tempo;
    in_.beat().SetTempo(tempo);
    if (in_.metronome().On()) timer_.Arm();
}

void BeatCommands::Stop() { in_.beat().Stop(); }

void BeatCommands::SetMetronome(bool on) {
    in_.beat().SetMetronomeOn(on, tempo_);
    metronome_->setChecked(on);
    timer_.Due();
}

}  // namespace velkaro

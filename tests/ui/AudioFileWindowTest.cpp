// The audio file items on the window: what they render (F5's schedule at
// the slider's tempo, the chosen instrument, the file type by the name), the
// save over the chosen file, and what they say when there is nothing to
// render, no synthesizer, or the render fails (the old file stays whole).
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QSlider>
#include <QTemporaryDir>
#include <fstream>

#include "app/SimpleCombo.h"
#include "midi/MelodyRenderer.h"
#include "notes/NoteList.h"
#include "tests/ui/UiSupport.h"

namespace velkaro::testing {
namespace {

class FakeRenderer final : public MelodyRenderer {
public:
    std::vector<RenderRequest> requests;
    RenderOutcome::Kind result = RenderOutcome::Kind::Ok;
    RenderOutcome Render(const RenderRequest& request, const std::function<bool(double)>&) override {
        requests.push_back(request);
        std::ofstream(request.path, std::ios::binary) << "rendered";
        return {result, {}, 8, 48000};
    }
};

QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct AudioFileWindow : ::testing::Test {
    FormFixture f;
    FakeRenderer renderer;
    QTemporaryDir dir;
    QAction* file = nullptr;
    QAction* list = nullptr;

    void SetUp() override {
        f.make();
#ifdef _WIN32
        // No built-in synthesizer renders there: the items are absent.
        EXPECT_EQ(f.form->findChild<QAction*>(QStringLiteral("wav1")), nullptr);
        EXPECT_EQ(f.form->findChild<QAction*>(QStringLiteral("wav2")), nullptr);
        GTEST_SKIP() << "no audio files on Windows";
#endif
        file = f.form->findChild<QAction*>(QStringLiteral("wav1"));
        list = f.form->findChild<QAction*>(QStringLiteral("wav2"));
        ASSERT_NE(file, nullptr);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(dir.isValid());
    }
};

TEST_F(AudioFileWindow, TheItemsAndTheirKey) {
    EXPECT_EQ(file->text(), QString::fromUtf8("Сохранить записанные ноты в *.wav"));
    EXPECT_EQ(list->text(), QString::fromUtf8("Сохранить в *.wav файл"));
    EXPECT_EQ(file->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F9));
}

TEST_F(AudioFileWindow, RendersAsF5PlaysAndSavesOverTheChosenFile) {
    f.instrument->SetRenderer(&renderer);
    f.form->notes().SetAll({"60(500)", "-1(250)", "64(250)"});
    f.ui->TrackBar2->setValue(60);
    f.ui->Instruments->setItemIndex(40);
    const QString target = dir.filePath(QStringLiteral("melody.flac"));
    { std::ofstream(target.toStdString()) << "old"; }
    f.dialogs.answer = target;
    list->trigger();
    ASSERT_EQ(renderer.requests.size(), 1u);
    const RenderRequest& r = renderer.requests[0];
    EXPECT_EQ(r.notes, (std::vector<TimedNote>{{60, 0, 1000}, {64, 1500, 500}}));
    EXPECT_EQ(r.lengthMs, 2000);
    EXPECT_EQ(r.program, 40);
    EXPECT_EQ(r.type, AudioFileType::Flac);
    EXPECT_NE(QString::fromStdString(r.path), target);  // a file of its own first
    EXPECT_EQ(Contents(target), QByteArray("rendered"));
    EXPECT_TRUE(f.prompts.shown.empty());
}

TEST_F(AudioFileWindow, AFailedRenderLeavesTheOldFileWhole) {
    f.instrument->SetRenderer(&renderer);
    renderer.result = RenderOutcome::Kind::CannotWrite;
    f.form->notes().SetAll({"60(500)"});
    const QString target = dir.filePath(QStringLiteral("melody.wav"));
    { std::ofstream(target.toStdString()) << "old"; }
    f.dialogs.answer = target;
    file->trigger();
    EXPECT_EQ(Contents(target), QByteArray("old"));
    ASSERT_EQ(f.prompts.shown.size(), 1u);
}

TEST_F(AudioFileWindow, NothingToRenderOrNoSynthesizerIsSaidAndNothingAsked) {
    file->trigger();  // an empty list
    EXPECT_EQ(f.prompts.shown.size(), 1u);
    f.form->notes().SetAll({"60(500)"});
    file->trigger();  // no synthesizer here
    EXPECT_EQ(f.prompts.shown.size(), 2u);
    EXPECT_TRUE(f.dialogs.asked.empty());
    // An entry that does not convert is reported before anything is asked.
    f.instrument->SetRenderer(&renderer);
    f.form->notes().SetAll({"60(500)", "xyz"});
    file->trigger();
    EXPECT_EQ(f.prompts.shown.size(), 3u);
    EXPECT_TRUE(f.dialogs.asked.empty());
    EXPECT_TRUE(renderer.requests.empty());
    // The dialog cancelled: nothing is rendered.
    f.form->notes().SetAll({"60(500)"});
    file->trigger();
    EXPECT_EQ(f.dialogs.asked.size(), 1u);
    EXPECT_TRUE(renderer.requests.empty());
}

}  // namespace
}  // namespace velkaro::testing

// Velkaro: a MIDI keyboard instrument played from the PC keyboard.
#include <QAccessible>
#include <QFont>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <optional>

#include "app/ErrorReport.h"
#include "app/Instrument.h"
#include "app/LoopDriver.h"
#include "app/MainForm.h"
#include "app/MenuPrinter.h"
#include "app/PlatformStyle.h"
#include "app/Texts.h"
#include "app/ProgramIcon.h"
#include "app/Prompts.h"
#include "app/QuitSignals.h"
#include "app/Startup.h"
#include "midi/MidiOutput.h"
#include "midi/PlatformMidi.h"
#include "notes/UnsavedNotes.h"
#include "performance/DesktopKeySource.h"
#include "performance/KeyMap.h"

int main(int argc, char** argv) {
    using namespace velkaro;

    if (auto message = MissingDisplayMessage(std::getenv("QT_QPA_PLATFORM"),
                                             std::getenv("DISPLAY"),
                                             std::getenv("WAYLAND_DISPLAY"))) {
        std::fprintf(stderr, "%s\n", message->c_str());
        return 1;
    }

    std::unique_ptr<VelkaroApplication> app;
    std::unique_ptr<Prompts> prompts;
    try {
        app = std::make_unique<VelkaroApplication>(argc, argv);
        UsePlatformStyle();
        // The application's title. (A display name would be appended to
        // every window title, so none is set.)
        QApplication::setApplicationName(Text(kProgramName));
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
        std::future<void> fonts = StartReadingFonts();
        QApplication::setWindowIcon(ProgramIcon());
        // Whatever Qt would load or start while the window is built, now:
        // the accessibility bridge (its D-Bus library and thread; the first
        // slider asks for it). The system's loader takes one library at a
        // time and a new thread waits for it, so the window's thread would
        // otherwise wait behind the MIDI module's libraries.
        QAccessible::isActive();
        // The machine's MIDI is loaded and made on a thread of its own while
        // the window is built: its libraries and the synthesizer's audio
        // stream are ready by the time the built window asks for them. The
        // synthesizer reads its sound font, and the port scan and the
        // program's own port are made, once the window has been seen.
        std::future<PlatformMidi> loading = StartPlatformMidi();
        InstallRussianTranslation(*app);

        SteadyClock clock;
        bool needsInputGroup = false;
        std::unique_ptr<KeyStateSource> keySource = CreateDesktopKeySource(&needsInputGroup);

        // Made once the window has been seen (below): its lock file waits
        // for the disk. Every start begins with an empty list, so nothing
        // is missed meanwhile.
        std::optional<UnsavedNotes> unsaved;

        // Every message box, the error report's included, goes through one
        // seam.
        prompts = CreateQtPrompts();
        SetErrorReportPrompts(prompts.get());
        // The melody, kept apart from the window that shows it.
        NoteList melody;
        TForm1 Form1(melody, nullptr, prompts.get());
        PlatformMidi midi = loading.get();
        // Without it the program goes on as on a machine without MIDI: the
        // window warns that no device opens.
        if (midi.failure) std::fprintf(stderr, "%s\n", MidiModuleFailureLine(*midi.failure).c_str());
        Instrument instrument(*midi.outputs, clock, *keySource, Form1, Form1.notes(), midi.inputs.get());
        instrument.SetRenderer(midi.renderer.get());
        StartInstrument(Form1, instrument, nullptr);
        if (needsInputGroup) Form1.ShowInputGroupHint();
        // The menus as each opening shows them, on standard output, where
        // nothing else can read them (the VM lane's test of the Windows
        // program under Wine).
        if (qEnvironmentVariableIsSet("VELKARO_PRINT_MENUS")) PrintMenusWhenOpened(Form1, stdout);
        // A request to end from the system (or the session) ends the program
        // as the exit command does, keeping what was not saved.
        QuitOnSignals(&Form1, [&Form1] { RunHandler([&] { Form1.N2Click(); }); });
        Form1.show();
        // What the first sight of the window does not need.
        Form1.AfterFirstPaint([&] {
            midi.windowSeen();
            unsaved.emplace(UnsavedNotes::DefaultFolder(), clock);
            Form1.AttachUnsaved(&*unsaved);
            // The session may end the program without closing its window.
            QObject::connect(app.get(), &QGuiApplication::commitDataRequest, &Form1,
                             [&unsaved] { unsaved->Flush(); });
            Form1.CreateAboutBox();
        });
        QApplication::exec();
        // The window closed the device on its way out; closing again is
        // harmless and covers an end by other means.
        instrument.output().Close();
    } catch (const CommandError& e) {
        if (app)
            ShowCommandErrorReport(e);
        else
            std::fprintf(stderr, "velkaro: %s\n", e.what());
    } catch (const std::exception& e) {
        if (app)
            ShowErrorReportUtf8(e.what());
        else
            std::fprintf(stderr, "velkaro: %s\n", e.what());
    } catch (...) {
        if (app) ShowErrorReportUtf8("");
    }
    return 0;
}

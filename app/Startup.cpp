#include "app/Startup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <string_view>

#include "app/Instrument.h"
#include "app/MainForm.h"

namespace velkaro {

namespace {
bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }
}  // namespace

std::optional<std::string> MissingDisplayMessage(const char* platform, const char* display,
                                                 const char* waylandDisplay) {
    // QT_QPA_PLATFORM may name several platforms ("wayland;xcb") and carry
    // options ("xcb:foo"); Qt tries the first one first. Unset means xcb
    // (on Windows, the Windows desktop, which is always there).
#ifdef _WIN32
    constexpr std::string_view kDefaultPlatform = "windows";
#else
    constexpr std::string_view kDefaultPlatform = "xcb";
#endif
    std::string_view name = IsSet(platform) ? std::string_view(platform) : kDefaultPlatform;
    name = name.substr(0, name.find(';'));
    name = name.substr(0, name.find(':'));
    const bool needsDisplay = name == "xcb" || name.substr(0, 7) == "wayland";
    if (!needsDisplay || IsSet(display) || IsSet(waylandDisplay)) return std::nullopt;
    return std::string("velkaro: no graphical display (DISPLAY is not set)");
}

std::string MidiModuleFailureLine(const MidiModuleFailure& failure) {
    switch (failure.kind) {
    case MidiModuleFailure::Kind::Missing:
        return "velkaro: the MIDI module is missing (looked for " + failure.path +
               "); no MIDI device can be used";
    case MidiModuleFailure::Kind::NotLoaded:
        return "velkaro: the MIDI module " + failure.path + " did not load (" + failure.loaderMessage +
               "); no MIDI device can be used";
    case MidiModuleFailure::Kind::OtherBuild:
        return "velkaro: the MIDI module " + failure.path +
               " belongs to another build of the program; no MIDI device can be used";
    }
    return {};
}

bool InstallRussianTranslation(QCoreApplication& app) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    auto* translator = new QTranslator(&app);
    if (!translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

namespace {

void ListDevices(TForm1& form, Instrument& instrument) {
    instrument.devices().FillDeviceNames();
    form.ShowDeviceItems();
}

}  // namespace

void StartInstrument(TForm1& form, Instrument& instrument, UnsavedNotes* unsaved) {
    form.Attach(instrument, unsaved);
    if (!instrument.devices().BuildAndOpenDefault()) {
        form.WarnDeviceBusy();
        // The window is still shown and closes at its first activation.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }
    // The list of devices is read on threads of its own while the window is
    // built (a JACK server is asked for, which takes milliseconds where there
    // is none); when it is not in yet, the submenu gets its items once the
    // window has been seen. Opening the submenu reads the devices anew
    // anyway.
    form.ShowDeviceItems();
    if (instrument.output().system().devicesAtHand())
        ListDevices(form, instrument);
    else
        form.AfterFirstPaint([&form, &instrument] { ListDevices(form, instrument); });
    form.ShowInputItems();
    instrument.SetOctave(instrument.keys().CurrentOctave);
    form.FormCreate();
}

}  // namespace velkaro

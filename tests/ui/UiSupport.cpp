#include "tests/ui/UiSupport.h"

#include <QTest>
#include <stdexcept>

namespace velkaro::testing {

namespace {

// The child of that type and name; a missing one fails the test at once.
template <class T>
T* Find(QWidget& form, const QString& name) {
    T* found = form.findChild<T*>(name);
    if (!found) throw std::runtime_error("no control " + name.toStdString());
    return found;
}

}  // namespace

FormControls::FormControls(QWidget& form) {
    const auto w = [&form]<class T>(T*& into, const char* name) {
        into = Find<T>(form, QString::fromLatin1(name));
    };
    w(client, "client");
    w(Bevel1, "Bevel1");
    w(Bevel2, "Bevel2");
    w(TrackBar1, "TrackBar1");
    for (size_t i = 0; i < Panels.size(); ++i)
        Panels[i] = Find<KeyPanel>(form, QStringLiteral("Panel%1").arg(i + 1));
    w(GroupBox1, "GroupBox1");
    w(Label1, "Label1");
    w(nte, "nte");
    w(Label2, "Label2");
    w(lng, "lng");
    w(Button1, "Button1");
    w(GroupBox2, "GroupBox2");
    w(Instruments, "Instruments");
    w(GroupBox3, "GroupBox3");
    w(rmbNotes, "rmbNotes");
    w(GroupBox4, "GroupBox4");
    w(TrackBar2, "TrackBar2");
    w(MainMenu1, "MainMenu1");
    w(N1, "N1");
    w(mid1, "mid1");
    w(txt3, "txt3");
    w(txt4, "txt4");
    w(restore1, "restore1");
    w(N23, "N23");
    w(N2, "N2");
    w(N3, "N3");
    w(N4, "N4");
    w(N15, "N15");
    w(stop1, "stop1");
    w(N16, "N16");
    catch1 = form.findChild<QAction*>(QStringLiteral("catch1"));
    w(N5, "N5");
    w(N6, "N6");
    w(N7, "N7");
    w(N8, "N8");
    w(N14, "N14");
    w(N33, "N33");
    w(input1, "input1");
    w(N21, "N21");
    w(N22, "N22");
    w(NotesMenu, "NotesMenu");
    w(N9, "N9");
    w(stop2, "stop2");
    w(N10, "N10");
    w(N11, "N11");
    w(N12, "N12");
    w(N34, "N34");
    w(N25, "N25");
    w(N26, "N26");
    w(N27, "N27");
    w(N28, "N28");
    w(N29, "N29");
    w(N30, "N30");
    w(N31, "N31");
    w(N32, "N32");
    w(N13, "N13");
    w(txt1, "txt1");
    w(txt2, "txt2");
    w(PopupMenu1, "PopupMenu1");
    w(N17, "N17");
    w(N18, "N18");
    w(N19, "N19");
    w(N24, "N24");
    w(N20, "N20");
    TrayIcon1 = form.findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon1"));
    for (int k = 0;; ++k) {
        auto* item = form.findChild<QAction*>(QStringLiteral("DeviceItem%1").arg(k));
        if (!item) break;
        DeviceItems.push_back(item);
    }
}

TAboutBox* FormFixture::aboutBox() const { return form->findChild<TAboutBox*>(); }

bool FormFixture::showAndStartLoop() {
    form->show();
    if (!QTest::qWaitFor([this] { return instrument->driver().active(); }, 10000)) return false;
    pass();  // the first pass arms the keys that are up
    return true;
}

bool FormFixture::showActive() {
    if (!showAndStartLoop()) return false;
    form->activateWindow();
    return QTest::qWaitForWindowActive(form.get(), 10000);
}

}  // namespace velkaro::testing

#include "app/AboutBox.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "app/ErrorReport.h"
#include "app/Place.h"
#include "app/ProgramIcon.h"
#include "app/Texts.h"

namespace velkaro {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(Text(kAboutTitle));
    setWindowIcon(velkaro::ProgramIcon());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                   Qt::WindowTitleHint);
    setModal(false);
    setFixedSize(298, 158);
    if (parent) setFont(parent->font());

    Panel1 = Place(new QFrame(this), "Panel1", 8, 8, 281, 110);
    // A lowered outer bevel around a raised inner one, one pixel each.
    Panel1->setFrameShape(QFrame::Box);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setMidLineWidth(0);

    ProgramIcon = Place(new QLabel(Panel1), "ProgramIcon", 5, 7, 64, 48);
    ProgramIcon->setPixmap(velkaro::ProgramIcon().pixmap(64, 48));
    ProgramIcon->setScaledContents(true);
    ProductName = Place(new QLabel(Text(kAboutProduct), Panel1), "ProductName",
                        88, 16, 156, 13);
    Version = Place(new QLabel(Text(kAboutVersion), Panel1), "Version", 88, 40,
                    120, 13);
    Comments = Place(new QLabel(Text(kAboutComments), Panel1),
                     "Comments", 9, 81, 174, 13);

    OKButton = Place(new QPushButton(Text(kAboutOk), this), "OKButton", 111, 126, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, [this] { RunHandler([&] { OKButtonClick(); }); });
}

void TAboutBox::ShowInFront() {
    if (!isVisible()) {
        if (QScreen* s = screen()) {
            QRect r(QPoint(0, 0), frameGeometry().size());
            r.moveCenter(s->availableGeometry().center());
            move(r.topLeft());
        }
        show();
    }
    raise();
    activateWindow();
}

void TAboutBox::OKButtonClick() { hide(); }

void TAboutBox::closeEvent(QCloseEvent* event) {
    // The frame's close button hides the box; it lives until the program ends.
    event->ignore();
    hide();
}

}  // namespace velkaro

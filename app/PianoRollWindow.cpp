#include "app/PianoRollWindow.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/PianoRollView.h"
#include "app/Texts.h"

namespace velkaro {

namespace {

QString Utf8(const char* s) { return QString::fromUtf8(s); }

// A button and the keys that press it while the window is in front.
QPushButton* AddButton(QWidget* window, QHBoxLayout* row, const char* name, const char* caption,
                       const QList<QKeySequence>& keys) {
    auto* button = new QPushButton(Utf8(caption), window);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(Utf8(caption));
    button->setToolTip(Utf8(caption) + QStringLiteral(" (") + keys.front().toString(QKeySequence::NativeText) +
                       QStringLiteral(")"));
    row->addWidget(button);
    auto* action = new QAction(button);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    QObject::connect(action, &QAction::triggered, button, &QPushButton::click);
    return button;
}

}  // namespace

PianoRollWindow::PianoRollWindow(NoteList& list, MelodyPlayer& player, Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("PianoRoll"));
    setWindowTitle(Utf8(kRollTitle));
    setAccessibleName(Utf8(kRollTitle));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    auto* buttons = new QHBoxLayout;
    const int keypad = Qt::KeypadModifier;
    zoomOut_ = AddButton(this, buttons, "rollZoomOut", kRollZoomOut,
                         {QKeySequence(Qt::CTRL | Qt::Key_Down), QKeySequence(keypad | Qt::Key_Minus)});
    zoomIn_ = AddButton(this, buttons, "rollZoomIn", kRollZoomIn,
                        {QKeySequence(Qt::CTRL | Qt::Key_Up), QKeySequence(Qt::Key_Equal),
                         QKeySequence(keypad | Qt::Key_Plus)});
    fitAll_ = AddButton(this, buttons, "rollFitAll", kRollFitAll,
                        {QKeySequence(Qt::CTRL | Qt::Key_Space), QKeySequence(keypad | Qt::Key_Asterisk)});
    buttons->addStretch(1);
    column->addLayout(buttons);

    view_ = new PianoRollView(list, this);
    view_->setObjectName(QStringLiteral("rollView"));
    view_->SetClock(&clock);
    column->addWidget(view_, 1);
    setFocusProxy(view_);
    setTabOrder(view_, zoomOut_);
    setTabOrder(zoomOut_, zoomIn_);
    setTabOrder(zoomIn_, fitAll_);

    connect(zoomOut_, &QPushButton::clicked, view_, &PianoRollView::ZoomOut);
    connect(zoomIn_, &QPushButton::clicked, view_, &PianoRollView::ZoomIn);
    connect(fitAll_, &QPushButton::clicked, view_, &PianoRollView::FitAll);
    // The player may outlive the window.
    player.SetEntryListener([view = QPointer<PianoRollView>(view_)](const SoundingEntry& entry) {
        if (view) view->ShowSounding(entry);
    });
    resize(760, 420);
}

void PianoRollWindow::SetEntryClick(std::function<void(int)> click) { view_->SetEntryClick(std::move(click)); }

void PianoRollWindow::ShowInFront() {
    show();
    raise();
    activateWindow();
    view_->setFocus(Qt::OtherFocusReason);
}

}  // namespace velkaro

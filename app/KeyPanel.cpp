#include "app/KeyPanel.h"

#include <QMouseEvent>
#include <QPainter>

namespace velkaro {

const QColor KeyPanel::kCream(255, 251, 240);

namespace {
// The classic 3-D colours of a bevel: highlight on the lit edges, shadow on
// the others.
const QColor kHighlight(255, 255, 255);
const QColor kShadow(128, 128, 128);
}  // namespace

KeyPanel::KeyPanel(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont f = font();
    f.setBold(true);
    setFont(f);
}

void KeyPanel::setCaption(const QString& text) {
    if (caption_ == text) return;
    caption_ = text;
    update();
}

void KeyPanel::setColors(const QColor& face, const QColor& caption) {
    color_ = face;
    captionColor_ = caption;
    update();
}

void KeyPanel::setRaised(bool raised) {
    if (raised_ == raised) return;
    raised_ = raised;
    update();
}

void KeyPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    // A pressed key is drawn sunken: its bevel turned over and its face a
    // shade darker (a black key a shade lighter), as a key pushed down.
    p.fillRect(r, raised_ ? color_ : (color_.lightness() < 64 ? QColor(70, 70, 70) : color_.darker(125)));

    // The bevel: each ring lit on the top and left edges when raised, on the
    // bottom and right edges when lowered.
    const QColor& topLeft = raised_ ? kHighlight : kShadow;
    const QColor& bottomRight = raised_ ? kShadow : kHighlight;
    for (int i = 0; i < kBevelWidth; ++i) {
        const int l = r.left() + i, t = r.top() + i, rr = r.right() - i, b = r.bottom() - i;
        p.setPen(topLeft);
        p.drawLine(l, t, rr - 1, t);
        p.drawLine(l, t, l, b - 1);
        p.setPen(bottomRight);
        p.drawLine(l, b, rr, b);
        p.drawLine(rr, t, rr, b);
    }

    p.setPen(captionColor_);
    p.setFont(font());
    p.drawText(r.adjusted(kBevelWidth, kBevelWidth, -kBevelWidth, -kBevelWidth), Qt::AlignCenter,
               caption_);
}

void KeyPanel::mousePressEvent(QMouseEvent* event) {
    event->accept();
    emit mouseDown(this);
}

void KeyPanel::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    emit mouseUp(this);
}

}  // namespace velkaro

#include "app/KeyboardWidget.h"

#include <algorithm>

#include "app/KeyPanel.h"
#include "app/Texts.h"
#include "performance/KeyMap.h"
#include "performance/OnScreenKeys.h"

namespace velkaro {

QRect KeyboardWidget::Extent() {
    int left = kPanels[0].left, right = left;
    for (const PanelLayout& key : kPanels) {
        left = std::min(left, key.left);
        right = std::max(right, key.left + (key.black ? kBlackWidth : kWhiteWidth));
    }
    return {left, kPanelTop, right - left, std::max(kWhiteHeight, kBlackHeight)};
}

KeyboardWidget::KeyboardWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Keyboard"));
    const QRect extent = Extent();
    setGeometry(extent);
    for (size_t i = 0; i < kPanels.size(); ++i) {
        const PanelLayout& layout = kPanels[i];
        auto* panel = new KeyPanel(this);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        const int left = layout.left - extent.left(), top = kPanelTop - extent.top();
        if (layout.black) {
            panel->setGeometry(left, top, kBlackWidth, kBlackHeight);
            panel->setColors(Qt::black, Qt::white);
        } else {
            panel->setGeometry(left, top, kWhiteWidth, kWhiteHeight);
            panel->setColors(KeyPanel::kCream, Qt::black);
        }
        panel->setTag(layout.vk);
        if (const KeyBinding* binding = BindingForVk(layout.vk)) {
            panel->setCaption(Text(binding->caption));
            panel->setToolTip(NoteNameHint(binding->offset));
        }
        connect(panel, &KeyPanel::mouseDown, this, &KeyboardWidget::mouseDown);
        connect(panel, &KeyPanel::mouseUp, this, &KeyboardWidget::mouseUp);
        panels_[i] = panel;
    }
}

void KeyboardWidget::Show(int vk, bool pressed) {
    for (KeyPanel* panel : panels_)
        if (panel->tag() == vk) panel->setRaised(!pressed);
}

}  // namespace velkaro

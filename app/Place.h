#pragma once
#include <QString>

namespace velkaro {

// The windows' controls are laid out by hand, in pixels of their parent:
// names the widget and puts it there.
template <class W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

}  // namespace velkaro

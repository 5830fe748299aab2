/*
 * Writes a text copy of a window's menus as they open. The one public function hooks each menu's
 * aboutToShow signal; Print then turns the menu's current actions into lines, passing titles and
 * item texts through WithoutMnemonic.
 */
#include "app/MenuPrinter.h"

#include <QAction>
#include <QMenu>
#include <QString>
#include <QWidget>

namespace velkaro {

namespace {

QString WithoutMnemonic(QString text) {
    // A doubled ampersand is a literal one, so it is parked as character 1 while the single ones
    // are removed: "Save && E&xit" becomes "Save & Exit".
    text.replace(QLatin1String("&&"), QString(QChar(1)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(1), QLatin1Char('&'));
    return text;
}

void Print(const QMenu& menu, std::FILE* out) {
    QString text = QStringLiteral("menu \"%1\":\n").arg(WithoutMnemonic(menu.title()));
    for (const QAction* action : menu.actions()) {
        if (!action->isVisible()) continue;
        if (action->isSeparator()) {
            text += QStringLiteral("  ---\n");
            continue;
        }
        // Each mark is four characters wide, which keeps the item texts in one column.
        const QString mark = !action->isCheckable() ? QStringLiteral("    ")
                             : action->isChecked()  ? QStringLiteral("[x] ")
                                                    : QStringLiteral("[ ] ");
        text += QStringLiteral("  ") + mark + WithoutMnemonic(action->text()) +
                (action->menu() ? QStringLiteral(" >") : QString()) + QLatin1Char('\n');
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
    std::fflush(out);
}

}  // namespace

void PrintMenusWhenOpened(QWidget& window, std::FILE* out) {
    // Connected after the window's own handlers, so each opening is printed
    // as the window has just filled it in.
    for (QMenu* menu : window.findChildren<QMenu*>())
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, out] { Print(*menu, out); });
}

}  // namespace velkaro

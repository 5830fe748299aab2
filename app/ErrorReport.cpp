#include "app/ErrorReport.h"

#include <QMessageBox>
#include <QString>

#include "app/CommandErrorText.h"

namespace velkaro {

QString ErrorReportText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

void ShowErrorReport(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Velkaro"), ErrorReportText(message),
                    QMessageBox::Ok);
    box.exec();
}

void ShowErrorReportUtf8(const char* message) noexcept {
    try {
        ShowErrorReport(QString::fromUtf8(message));
    } catch (...) {
    }
}

void ShowCommandErrorReport(const CommandError& error) noexcept {
    try {
        ShowErrorReport(CommandErrorText(error));
    } catch (...) {
    }
}

}  // namespace velkaro

#include "app/ErrorReport.h"

#include <QString>

#include "app/Texts.h"
#include "app/Prompts.h"

namespace velkaro {

QString ErrorReportText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

namespace {
Prompts* reportPrompts = nullptr;
}  // namespace

void SetErrorReportPrompts(Prompts* prompts) { reportPrompts = prompts; }

void ShowErrorReport(const QString& message) {
    const Prompts::Message report{Prompts::Icon::Critical, Text(kProgramName),
                                  ErrorReportText(message)};
    if (reportPrompts) {
        reportPrompts->Tell(nullptr, report);
        return;
    }
    CreateQtPrompts()->Tell(nullptr, report);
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

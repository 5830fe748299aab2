#pragma once
#include <exception>

#include "core/CommandError.h"

class QString;

namespace velkaro {

// The text shown for a failure: a full stop is appended when the last
// character sorts after ".".
QString ErrorReportText(const QString& message);

class Prompts;

// Where the error report is shown: through these prompts once set (the
// window's own; a test's answer it), through Qt's message box before.
// Null sets Qt's box back.
void SetErrorReportPrompts(Prompts* prompts);

// Shows the modal error report: the message, caption "Velkaro", stop icon, OK.
void ShowErrorReport(const QString& message);
void ShowErrorReportUtf8(const char* message) noexcept;
// Shows what went wrong in a command, in the user's words (never its what()).
void ShowCommandErrorReport(const CommandError& error) noexcept;

// Runs a handler; a failure that escapes it is shown by the error report and
// the program carries on. Every handler runs through this, so no exception
// unwinds through Qt's event machinery.
template <class F>
void RunHandler(F&& f) noexcept {
    try {
        f();
    } catch (const CommandError& e) {
        ShowCommandErrorReport(e);
    } catch (const std::exception& e) {
        ShowErrorReportUtf8(e.what());
    } catch (...) {
        ShowErrorReportUtf8("");
    }
}

}  // namespace velkaro

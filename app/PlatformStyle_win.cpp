#include "app/PlatformStyle.h"

#include <QApplication>
#include <QString>
#include <cstdlib>
#include <windows.h>

namespace velkaro {

namespace {

// Wine's ntdll exports wine_get_version; Windows' own does not.
bool UnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// -style on the command line, or QT_STYLE_OVERRIDE.
bool StyleGivenByUser() {
    const char* fromEnvironment = std::getenv("QT_STYLE_OVERRIDE");
    if (fromEnvironment && *fromEnvironment) return true;
    for (const QString& argument : QCoreApplication::arguments())
        if (argument == QLatin1String("-style") || argument.startsWith(QLatin1String("-style=")))
            return true;
    return false;
}

}  // namespace

void UsePlatformStyle() {
    if (UnderWine() && !StyleGivenByUser()) QApplication::setStyle(QStringLiteral("windows"));
}

}  // namespace velkaro

#include "app/ProgramIcon.h"

#include <QSize>
#include <QString>

namespace velkaro {

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addFile(QStringLiteral(":/icons/velkaro-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace velkaro
